#pragma once

#include <QByteArray>
#include <QHash>
#include <cstdint>

#include "windowsystem.h"

// X11: a window manager runs while the root window names a supporting window that names itself
// (_NET_SUPPORTING_WM_CHECK); it maximizes and minimizes through the window's state, and takes
// drags by _NET_WM_MOVERESIZE where it says it supports that.
class TX11WindowSystem : public TWindowSystem {
 public:
  bool IsManaged(const QWidget* window) const override;
  bool StartDrag(QWidget* window, const TWindowDrag& drag) override;

 private:
  uint32_t Atom(const char* name) const;

  mutable QHash<QByteArray, uint32_t> atoms_;
};
