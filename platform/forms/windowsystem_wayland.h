#pragma once

#include "windowsystem.h"

// Wayland: a compositor always manages the window, maximizes, minimizes and restores it through
// its state, and moves and resizes it by the pointer. It starts a move or a resize from wherever
// the pointer is when asked, and the program can neither tell it the press point nor place the
// window itself, so drags go over at the press.
class TWaylandWindowSystem : public TWindowSystem {
 public:
  bool IsManaged(const QWidget* window) const override;
  bool TakesDragAtPress() const override;
  bool StartDrag(QWidget* window, const TWindowDrag& drag) override;
};
