#pragma once

#include <QAbstractButton>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>

#include "platform/forms/windowsystem.h"
#include "skindata.h"
#include "skinmenu.h"
#include "skinfont.h"

class TForm;
class TbsBusinessSkinForm;

// Which borders a point of a window of that size lies on: the frame's left, right and bottom
// borders, and a grip at the top of the caption bar. Near a corner a border counts for both of
// its edges.
Qt::Edges FrameHitTest(const QSize& size, const QPoint& pos, const QMargins& frame, int topGrip,
                       int cornerSize);

// The skin of a menu that names none of its own: the skin of the skin form of the window its
// owner belongs to.
TbsSkinData* MenuSkinOf(QObject* owner);

enum class TbsBorderIcon { SystemMenu = 1, Minimize = 2, Maximize = 4, RollUp = 8 };
Q_DECLARE_FLAGS(TbsBorderIcons, TbsBorderIcon)
Q_DECLARE_OPERATORS_FOR_FLAGS(TbsBorderIcons)

enum class TbsFrameState { Normal, Maximized, RolledUp };

// A button of the caption bar, drawn from its skin form's picture; it never takes the focus.
class TbsSkinCaptionButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum Kind { SystemMenu, Minimize, Maximize, RollUp, Close };
  TbsSkinCaptionButton(Kind kind, const TbsBusinessSkinForm* skinForm, QWidget* parent);

  Kind ButtonKind() const { return kind_; }
  // The maximize button shows "restore" while maximized, the roll-up button "roll down" while
  // rolled up.
  void SetAlternate(bool alternate);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateName();

  Kind kind_;
  const TbsBusinessSkinForm* skinForm_;
  bool alternate_ = false;
};

// The skin form: draws the form's caption bar and borders from the skin and runs them. The
// caption bar holds the system-menu, minimize, maximize, roll-up and close buttons; the window is
// moved by its caption bar, resized by its borders, maximized to the monitor's work area, rolled
// up to its caption bar and minimized. No snapping, no tray icon, no caption icon, no hints.
// Where a window manager runs, it does the maximizing, minimizing, moving and resizing, and the
// frame follows the state it gives the window; without one, the frame does them itself. Pixels
// outside the skin's outline are cut off the window.
class TbsBusinessSkinForm : public QObject {
  Q_OBJECT

 public:
  explicit TbsBusinessSkinForm(TForm* form);

  TbsSkinData* SkinData() const { return skinData_; }
  void SetSkinData(TbsSkinData* data);

  TbsBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TbsBorderIcons icons);

  TbsFrameState FrameState() const { return state_; }
  int CaptionHeight() const { return captionHeight_; }
  QMargins Borders() const { return frame_; }
  QSize MinimumSize() const { return minSize_; }

  // The caption bar's look now, for the user and for tests.
  QFont CaptionFont() const { return MakeFont(captionFont_); }
  QColor CaptionColor() const;

  void Minimize();
  void Maximize();
  void Restore();
  void RollUp();
  void RollDown();
  void Close();

  // The skin's caption-button picture: a row per glyph (system menu, minimize, maximize,
  // restore, roll up, roll down, close), a column per state (normal, hot, pressed). Null
  // without one.
  QPixmap ButtonsPicture() const;

  // Opens the system menu at a point of the screen.
  void ShowSystemMenu(const QPoint& global);

  TbsSkinCaptionButton* CaptionButton(TbsSkinCaptionButton::Kind kind) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplySkin();
  void LayoutButtons();
  void UpdateButtons();
  void Paint();
  QRect WorkArea() const;
  bool InCaption(const QPoint& pos) const;
  void OnButton(TbsSkinCaptionButton::Kind kind);
  void Press(QMouseEvent* event);
  void Move(QMouseEvent* event);
  void HandOverPressedDrag();
  void UpdateCursor(const QPoint& pos);
  void FollowWindowState();
  void TrackNormalBounds();
  QRect BoundsBeforeMaximized() const;
  void UpdateMask();

  TForm* form_;
  TWindowSystem& windowSystem_;
  QPointer<TbsSkinData> skinData_;
  TbsBorderIcons borderIcons_;
  QList<TbsSkinCaptionButton*> buttons_;
  TbsOpenMenu systemMenu_;

  int captionHeight_ = 27;
  QMargins frame_{7, 27, 7, 7};
  QSize minSize_{200, 34};
  TFontSpec captionFont_;  // an invalid colour: the palette's
  QColor inactiveCaptionColor_;  // invalid: the palette's
  QColor captionShadow_;
  bool captionShadowOn_ = false;

  TbsFrameState state_ = TbsFrameState::Normal;
  TbsFrameState beforeRollUp_ = TbsFrameState::Normal;
  // Where restoring goes: the bounds before maximizing.
  QRect normalBounds_;
  // The last bounds the window had in the normal state, newest last.
  QList<QRect> normalHistory_;
  int rolledDownHeight_ = 0;
  QRect pendingRollUp_;  // waiting for the window system to let go of the maximized size
  bool filling_ = false;  // the window system's state last seen: maximized or full-screen

  // A press on the frame becomes a move or a resize once the pointer has gone the drag
  // distance, so that a double click still is one. The window manager takes it where it can;
  // until it has the pointer, and where nobody takes it, the window follows by hand, while the
  // window system says the button is down. A window system that takes drags at the press gets
  // them there.
  enum class Drag { None, Pending, HandedOver, ByHand };
  Drag drag_ = Drag::None;
  TWindowDrag dragSpec_;

  QImage outlinePicture_;
  QMargins outlineCorners_;
};
