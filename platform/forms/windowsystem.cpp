/*
 * Does the drag geometry arithmetic, picks the window-system backend by the toolkit's platform
 * name, and supplies the defaults for any other platform: no window is managed, no drag is taken
 * over, and the left button is read from the toolkit's own state.
 */
#include "windowsystem.h"

#include <QGuiApplication>
#include <algorithm>
#include <memory>

#include "windowsystem_wayland.h"
#include "windowsystem_x11.h"

QRect TWindowDrag::GeometryAt(const QPoint& global) const {
  const QPoint travel = global - pressGlobal;
  // No edges means a move: the whole rectangle shifts by the travel.
  if (!edges) return pressGeometry.translated(travel);
  auto width = [&](int w) {
    // The upper bound is raised to the minimum when the maximum is smaller, so std::clamp always
    // gets a valid range.
    return std::clamp(w, minimum.width(), std::max(minimum.width(), maximum.width()));
  };
  auto height = [&](int h) {
    return std::clamp(h, minimum.height(), std::max(minimum.height(), maximum.height()));
  };
  QRect r = pressGeometry;
  // The right edge stays put while the left follows. Press at x 100, width 300 (right 399), travel
  // -50: width 350, left 399 + 1 - 350 = 50. Travel +150 with minimum width 200: width 150 clamps
  // to 200, so left stops at 200.
  if (edges & Qt::LeftEdge) r.setLeft(r.right() + 1 - width(pressGeometry.width() - travel.x()));
  // Right and bottom drags keep the left and top edges and only change the size.
  if (edges & Qt::RightEdge) r.setWidth(width(pressGeometry.width() + travel.x()));
  if (edges & Qt::TopEdge) r.setTop(r.bottom() + 1 - height(pressGeometry.height() - travel.y()));
  if (edges & Qt::BottomEdge) r.setHeight(height(pressGeometry.height() + travel.y()));
  return r;
}

TWindowSystem& TWindowSystem::Instance() {
  // The backend is chosen once, on the first call, and lives in the static until exit.
  static const std::unique_ptr<TWindowSystem> instance = [] {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
      return std::unique_ptr<TWindowSystem>(std::make_unique<TX11WindowSystem>());
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
      return std::unique_ptr<TWindowSystem>(std::make_unique<TWaylandWindowSystem>());
    // Any other platform name gets the base class and its defaults.
    return std::make_unique<TWindowSystem>();
  }();
  return *instance;
}

bool TWindowSystem::IsManaged(const QWidget*) const { return false; }

bool TWindowSystem::TakesDragAtPress() const { return false; }

bool TWindowSystem::StartDrag(QWidget*, const TWindowDrag&) { return false; }

bool TWindowSystem::LeftButtonDown() const {
  return QGuiApplication::mouseButtons() & Qt::LeftButton;
}
