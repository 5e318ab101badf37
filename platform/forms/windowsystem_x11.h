#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QHash>
#include <cstdint>

#include "windowsystem.h"

// X11: a window manager runs while the root window names a supporting window that names itself
// (_NET_SUPPORTING_WM_CHECK); it maximizes and minimizes through the window's state, and takes
// drags by _NET_WM_MOVERESIZE where it says it supports that.
//
// While it moves or resizes a window it grabs the keyboard, and X tells the focused window that
// the focus left and came back. Those two notices are kept from the toolkit: the focus never
// moved, and the window keeps its active look and its focused control meanwhile.
class TX11WindowSystem : public TWindowSystem, private QAbstractNativeEventFilter {
 public:
  TX11WindowSystem();
  ~TX11WindowSystem() override;

  bool IsManaged(const QWidget* window) const override;
  bool StartDrag(QWidget* window, const TWindowDrag& drag) override;
  bool LeftButtonDown() const override;

 private:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
  uint32_t Atom(const char* name) const;

  mutable QHash<QByteArray, uint32_t> atoms_;
};
