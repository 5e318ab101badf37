#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// A move or a resize of a top-level window by its frame, as the pointer was pressed.
struct TWindowDrag {
  Qt::Edges edges;  // the dragged edges; none for a move
  QPoint pressGlobal;
  QRect pressGeometry;
  QSize minimum;  // size limits of a resize
  QSize maximum;

  // Where the window belongs with the pointer at `global`: moved, or its dragged edges shifted,
  // by the pointer's whole travel since the press, its size kept within the limits.
  QRect GeometryAt(const QPoint& global) const;
};

// The window system around the program's top-level windows. Where a window manager (or a
// compositor) runs, it maximizes, minimizes and restores them, and moves and resizes them by the
// pointer, so that taskbars, pagers and its own keys agree with the window; without one the
// program does all of that with its own geometry.
class TWindowSystem {
 public:
  virtual ~TWindowSystem() = default;

  // The one for the display the application runs on.
  static TWindowSystem& Instance();

  // Whether a window manager manages the window now.
  virtual bool IsManaged(const QWidget* window) const;

  // Whether a drag of the frame goes over at the press itself rather than once the pointer has
  // gone the drag distance: where the window system follows the pointer only from where it is
  // when asked, and the program cannot move the window by the travel so far.
  virtual bool TakesDragAtPress() const;

  // Hands a drag that has just begun over to the window manager, so that the window follows the
  // pointer from where it is now on exactly as `drag` says; false when nobody takes it, and the
  // caller moves or resizes the window itself.
  virtual bool StartDrag(QWidget* window, const TWindowDrag& drag);

  // Whether the left button is down now, as the window system has it, which may be ahead of the
  // events still to be delivered: after a drag was handed over, a motion can arrive that says
  // the button is down when the window manager's drag has already ended at its release.
  virtual bool LeftButtonDown() const;
};
