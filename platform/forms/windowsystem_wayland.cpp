#include "windowsystem_wayland.h"

#include <QWidget>
#include <QWindow>

bool TWaylandWindowSystem::IsManaged(const QWidget*) const { return true; }

bool TWaylandWindowSystem::TakesDragAtPress() const { return true; }

bool TWaylandWindowSystem::StartDrag(QWidget* window, const TWindowDrag& drag) {
  // The request carries the press's serial, which is what makes the compositor take the pointer.
  QWindow* handle = window->windowHandle();
  if (!handle) return false;
  return drag.edges ? handle->startSystemResize(drag.edges) : handle->startSystemMove();
}
