#include "skinform.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <algorithm>
#include <utility>

#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "skinmenu.h"
#include "skinpaint.h"

namespace {

constexpr int kTopGrip = 4;
constexpr int kCornerSize = 16;
// The window system's states in which the window fills the screen; the frame shows them as
// maximized.
constexpr Qt::WindowStates kFillingStates = Qt::WindowMaximized | Qt::WindowFullScreen;

QString ButtonName(TbsSkinCaptionButton::Kind kind, bool alternate) {
  switch (kind) {
    case TbsSkinCaptionButton::SystemMenu: return QStringLiteral("System menu");
    case TbsSkinCaptionButton::Minimize: return QStringLiteral("Minimize");
    case TbsSkinCaptionButton::Maximize:
      return alternate ? QStringLiteral("Restore") : QStringLiteral("Maximize");
    case TbsSkinCaptionButton::RollUp:
      return alternate ? QStringLiteral("Roll down") : QStringLiteral("Roll up");
    case TbsSkinCaptionButton::Close: return QStringLiteral("Close");
  }
  return {};
}

}  // namespace

TbsSkinData* MenuSkinOf(QObject* owner) {
  for (QObject* o = owner; o; o = o->parent()) {
    if (auto* skinForm = o->findChild<TbsBusinessSkinForm*>(QString(), Qt::FindDirectChildrenOnly))
      return skinForm->SkinData();
  }
  return nullptr;
}

Qt::Edges FrameHitTest(const QSize& size, const QPoint& pos, const QMargins& frame, int topGrip,
                       int cornerSize) {
  const int w = size.width();
  const int h = size.height();
  if (pos.x() < 0 || pos.y() < 0 || pos.x() >= w || pos.y() >= h) return {};
  Qt::Edges edges;
  if (pos.x() < frame.left()) edges |= Qt::LeftEdge;
  if (pos.x() >= w - frame.right()) edges |= Qt::RightEdge;
  if (pos.y() < topGrip) edges |= Qt::TopEdge;
  if (pos.y() >= h - frame.bottom()) edges |= Qt::BottomEdge;
  if (!edges) return {};
  // Near a corner, a border resizes along both of its edges.
  if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
    if (pos.y() < cornerSize) edges |= Qt::TopEdge;
    if (pos.y() >= h - cornerSize) edges |= Qt::BottomEdge;
  }
  if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
    if (pos.x() < cornerSize) edges |= Qt::LeftEdge;
    if (pos.x() >= w - cornerSize) edges |= Qt::RightEdge;
  }
  return edges;
}

TbsSkinCaptionButton::TbsSkinCaptionButton(Kind kind, const TbsBusinessSkinForm* skinForm,
                                           QWidget* parent)
    : QAbstractButton(parent), kind_(kind), skinForm_(skinForm) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  setAttribute(Qt::WA_Hover);
  UpdateName();
}

void TbsSkinCaptionButton::SetAlternate(bool alternate) {
  if (alternate_ == alternate) return;
  alternate_ = alternate;
  UpdateName();
  update();
}

void TbsSkinCaptionButton::UpdateName() {
  const QString name = ButtonName(kind_, alternate_);
  setText(name);
  setAccessibleName(name);
  setObjectName(name);
}

void TbsSkinCaptionButton::paintEvent(QPaintEvent* event) {
  Application->PaintControl(this, event, [&] {
    QPainter p(this);
    const QPixmap strip = skinForm_->ButtonsPicture();
    if (!strip.isNull()) {
      static const int rows[] = {0, 1, 2, 4, 6};  // by kind; the alternate glyph is the next row
      const int row =
          rows[kind_] + ((alternate_ && (kind_ == Maximize || kind_ == RollUp)) ? 1 : 0);
      const int state = isDown() ? 2 : underMouse() ? 1 : 0;
      const int w = strip.width() / 3, h = strip.height() / 7;
      p.drawPixmap(rect(), strip, QRect(state * w, row * h, w, h));
      return;
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const bool hot = underMouse() || isDown();
    QColor face = kind_ == Close ? QColor(199, 80, 80) : QColor(255, 255, 255, 40);
    if (hot) face = kind_ == Close ? QColor(232, 17, 35) : QColor(255, 255, 255, 90);
    if (isDown()) face = face.darker(130);
    if (kind_ != SystemMenu || hot) {
      p.fillRect(r, face);
      p.setPen(QColor(0, 0, 0, 120));
      p.drawRect(r);
    }
    p.setPen(QPen(Qt::white, 2));
    const QPoint c = rect().center();
    switch (kind_) {
      case SystemMenu:
        p.fillRect(QRect(c.x() - 5, c.y() - 4, 11, 9), QColor(255, 255, 255));
        p.fillRect(QRect(c.x() - 4, c.y() - 2, 9, 6), QColor(70, 110, 160));
        break;
      case Minimize:
        p.drawLine(c.x() - 4, c.y() + 3, c.x() + 4, c.y() + 3);
        break;
      case Maximize:
        if (alternate_) {
          p.setPen(QPen(Qt::white, 1));
          p.drawRect(c.x() - 4, c.y() - 1, 7, 6);
          p.drawRect(c.x() - 2, c.y() - 4, 7, 6);
        } else {
          p.setPen(QPen(Qt::white, 1));
          p.drawRect(c.x() - 4, c.y() - 4, 8, 8);
          p.drawLine(c.x() - 4, c.y() - 3, c.x() + 4, c.y() - 3);
        }
        break;
      case RollUp: {
        const int d = alternate_ ? 1 : -1;
        p.setPen(QPen(Qt::white, 1));
        for (int i = 0; i < 4; ++i)
          p.drawLine(c.x() - 3 + i, c.y() + d * (2 - i), c.x() + 3 - i, c.y() + d * (2 - i));
        break;
      }
      case Close:
        p.setRenderHint(QPainter::Antialiasing);
        p.drawLine(c.x() - 3, c.y() - 3, c.x() + 4, c.y() + 4);
        p.drawLine(c.x() + 4, c.y() - 3, c.x() - 3, c.y() + 4);
        break;
    }
  });
}

TbsBusinessSkinForm::TbsBusinessSkinForm(TForm* form)
    : QObject(form), form_(form), windowSystem_(TWindowSystem::Instance()),
      borderIcons_(TbsBorderIcon::SystemMenu | TbsBorderIcon::Minimize | TbsBorderIcon::Maximize) {
  form_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  form_->setMouseTracking(true);
  form_->setAttribute(Qt::WA_Hover);
  form_->installEventFilter(this);
  form_->ClientArea()->setCursor(Qt::ArrowCursor);
  for (auto kind : {TbsSkinCaptionButton::SystemMenu, TbsSkinCaptionButton::Minimize,
                    TbsSkinCaptionButton::Maximize, TbsSkinCaptionButton::RollUp,
                    TbsSkinCaptionButton::Close}) {
    auto* button = new TbsSkinCaptionButton(kind, this, form_);
    connect(button, &QAbstractButton::clicked, this, [this, kind] { OnButton(kind); });
    buttons_.append(button);
  }
  connect(form_, &TForm::CaptionChanged, form_, [this] { form_->update(); });
  ApplySkin();
}

void TbsBusinessSkinForm::SetSkinData(TbsSkinData* data) {
  if (skinData_) disconnect(skinData_, nullptr, this, nullptr);
  skinData_ = data;
  if (data) connect(data, &TbsSkinData::SkinChanged, this, &TbsBusinessSkinForm::ApplySkin);
  ApplySkin();
}

void TbsBusinessSkinForm::SetBorderIcons(TbsBorderIcons icons) {
  borderIcons_ = icons;
  UpdateButtons();
  LayoutButtons();
}

TbsSkinCaptionButton* TbsBusinessSkinForm::CaptionButton(TbsSkinCaptionButton::Kind kind) const {
  for (TbsSkinCaptionButton* b : buttons_)
    if (b->ButtonKind() == kind) return b;
  return nullptr;
}

void TbsBusinessSkinForm::ApplySkin() {
  const TbsSkinEntry* frame = skinData_ ? skinData_->Entry(QStringLiteral("frame")) : nullptr;
  const TbsSkinEntry* caption = skinData_ ? skinData_->Entry(QStringLiteral("caption")) : nullptr;
  captionHeight_ = frame ? frame->Int(QStringLiteral("CaptionHeight"), 27) : 27;
  const int border = frame ? frame->Int(QStringLiteral("BorderWidth"), 7) : 7;
  frame_ = QMargins(border, captionHeight_, border, border);
  minSize_ = QSize(frame ? frame->Int(QStringLiteral("MinWidth"), 200) : 200,
                   frame ? frame->Int(QStringLiteral("MinHeight"), captionHeight_ + border)
                         : captionHeight_ + border);
  // Without the skin's caption object: Arial 14 bold; the colours are the palette's (see
  // CaptionColor), which may change while the program runs.
  captionFont_ = TFontSpec{QStringLiteral("Arial"), 14, true, false, QColor()};
  inactiveCaptionColor_ = QColor();
  captionShadowOn_ = false;
  if (caption) {
    captionFont_ = caption->Font(captionFont_);
    inactiveCaptionColor_ = caption->Color(QStringLiteral("InActiveFontColor"), QColor());
    captionShadowOn_ = caption->Has(QStringLiteral("ShadowColor"));
    captionShadow_ = caption->Color(QStringLiteral("ShadowColor"), Qt::black);
  }
  for (TbsSkinCaptionButton* b : buttons_) b->update();
  outlinePicture_ = frame ? frame->Picture(QStringLiteral("Picture")).toImage() : QImage();
  const int corner = frame ? frame->Int(QStringLiteral("CornerWidth"), border + 8) : border + 8;
  outlineCorners_ = QMargins(corner, captionHeight_, corner, border);
  form_->setMinimumSize(minSize_);
  form_->SetFrameMargins(frame_);
  UpdateButtons();
  LayoutButtons();
  UpdateMask();
  form_->update();
}

QPixmap TbsBusinessSkinForm::ButtonsPicture() const {
  const TbsSkinEntry* frame = skinData_ ? skinData_->Entry(QStringLiteral("frame")) : nullptr;
  return frame ? frame->Picture(QStringLiteral("ButtonsPicture")) : QPixmap();
}

QColor TbsBusinessSkinForm::CaptionColor() const {
  // Where the skin gives none: the button-text colour, the button-shadow colour when inactive.
  if (form_->isActiveWindow())
    return captionFont_.color.isValid() ? captionFont_.color
                                        : form_->palette().color(QPalette::ButtonText);
  return inactiveCaptionColor_.isValid() ? inactiveCaptionColor_
                                         : form_->palette().color(QPalette::Dark);
}

void TbsBusinessSkinForm::UpdateButtons() {
  CaptionButton(TbsSkinCaptionButton::SystemMenu)
      ->setVisible(borderIcons_.testFlag(TbsBorderIcon::SystemMenu));
  CaptionButton(TbsSkinCaptionButton::Minimize)
      ->setVisible(borderIcons_.testFlag(TbsBorderIcon::Minimize));
  CaptionButton(TbsSkinCaptionButton::Maximize)
      ->setVisible(borderIcons_.testFlag(TbsBorderIcon::Maximize));
  CaptionButton(TbsSkinCaptionButton::RollUp)
      ->setVisible(borderIcons_.testFlag(TbsBorderIcon::RollUp));
  CaptionButton(TbsSkinCaptionButton::Maximize)->SetAlternate(state_ == TbsFrameState::Maximized);
  CaptionButton(TbsSkinCaptionButton::RollUp)->SetAlternate(state_ == TbsFrameState::RolledUp);
}

void TbsBusinessSkinForm::LayoutButtons() {
  const TbsSkinEntry* frame = skinData_ ? skinData_->Entry(QStringLiteral("frame")) : nullptr;
  const int bw = frame ? frame->Int(QStringLiteral("ButtonWidth"), 21) : 21;
  const int bh = frame ? frame->Int(QStringLiteral("ButtonHeight"), 19) : 19;
  const int top = std::max(0, (captionHeight_ - bh) / 2 + 1);
  CaptionButton(TbsSkinCaptionButton::SystemMenu)->setGeometry(4, top, bw, bh);
  int x = form_->width() - 5;
  for (auto kind : {TbsSkinCaptionButton::Close, TbsSkinCaptionButton::Maximize,
                    TbsSkinCaptionButton::Minimize, TbsSkinCaptionButton::RollUp}) {
    TbsSkinCaptionButton* b = CaptionButton(kind);
    if (b->isHidden()) continue;
    x -= bw;
    b->setGeometry(x, top, bw, bh);
    x -= 1;
  }
}

QRect TbsBusinessSkinForm::WorkArea() const {
  QScreen* screen = form_->screen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

bool TbsBusinessSkinForm::InCaption(const QPoint& pos) const {
  return pos.y() >= 0 && pos.y() < captionHeight_ && pos.x() >= 0 && pos.x() < form_->width();
}

void TbsBusinessSkinForm::OnButton(TbsSkinCaptionButton::Kind kind) {
  switch (kind) {
    case TbsSkinCaptionButton::SystemMenu: {
      QWidget* b = CaptionButton(kind);
      ShowSystemMenu(b->mapToGlobal(QPoint(0, b->height())));
      break;
    }
    case TbsSkinCaptionButton::Minimize: Minimize(); break;
    case TbsSkinCaptionButton::Maximize:
      state_ == TbsFrameState::Maximized ? Restore() : Maximize();
      break;
    case TbsSkinCaptionButton::RollUp:
      state_ == TbsFrameState::RolledUp ? RollDown() : RollUp();
      break;
    case TbsSkinCaptionButton::Close: Close(); break;
  }
}

void TbsBusinessSkinForm::Minimize() { form_->showMinimized(); }

void TbsBusinessSkinForm::Maximize() {
  if (state_ == TbsFrameState::RolledUp) RollDown();
  if (state_ == TbsFrameState::Maximized) return;
  if (windowSystem_.IsManaged(form_)) {
    form_->setWindowState((form_->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    return;
  }
  normalBounds_ = form_->geometry();
  const QRect area = WorkArea();
  form_->setMaximumSize(area.size());
  form_->setGeometry(area);
  state_ = TbsFrameState::Maximized;
  UpdateButtons();
}

void TbsBusinessSkinForm::Restore() {
  if (state_ == TbsFrameState::RolledUp) {
    RollDown();
    return;
  }
  if (state_ != TbsFrameState::Maximized) return;
  if (form_->windowState() & kFillingStates) {
    // Maximized (or made full-screen) by the window system: it restores the bounds, and the frame
    // follows.
    form_->setWindowState(form_->windowState() & ~kFillingStates);
    return;
  }
  state_ = TbsFrameState::Normal;
  form_->setGeometry(normalBounds_);
  UpdateButtons();
}

void TbsBusinessSkinForm::RollUp() {
  if (state_ == TbsFrameState::RolledUp) return;
  beforeRollUp_ = state_;
  QRect rolledUp = form_->geometry();
  rolledDownHeight_ = rolledUp.height();
  rolledUp.setHeight(captionHeight_ + frame_.bottom());
  state_ = TbsFrameState::RolledUp;
  if (form_->windowState() & kFillingStates) {
    // A window manager keeps a maximized window at the work area's size, and on Wayland drawing
    // it at another size is an error that ends the program: the window system lets go of it
    // first, and the roll-up follows once it has (with the window's next resize). At roll-down
    // it maximizes the window again from the normal bounds, which it then restores to.
    normalBounds_ = BoundsBeforeMaximized();
    pendingRollUp_ = rolledUp;
    form_->setWindowState(form_->windowState() & ~kFillingStates);
  } else {
    form_->setGeometry(rolledUp);
  }
  UpdateButtons();
}

void TbsBusinessSkinForm::RollDown() {
  if (state_ != TbsFrameState::RolledUp) return;
  state_ = beforeRollUp_;
  pendingRollUp_ = QRect();
  if (state_ == TbsFrameState::Maximized && !(form_->windowState() & Qt::WindowMaximized) &&
      windowSystem_.IsManaged(form_)) {
    form_->setGeometry(normalBounds_);
    form_->setWindowState(form_->windowState() | Qt::WindowMaximized);
  } else {
    form_->resize(form_->width(), rolledDownHeight_);
  }
  UpdateButtons();
}

void TbsBusinessSkinForm::FollowWindowState() {
  // Only whether the window system makes the window fill the screen counts: minimizing keeps the
  // frame's state, and on a bare display the frame's own maximizing never sets it. The frame
  // remembers what it last saw rather than trusting the change reported: a compositor that
  // declines a maximize answers with the state it keeps, which the toolkit reports as no change.
  const bool filling = form_->windowState() & kFillingStates;
  const bool wasFilling = std::exchange(filling_, filling);
  if (filling && state_ != TbsFrameState::Maximized) {
    state_ = TbsFrameState::Maximized;
    pendingRollUp_ = QRect();
  } else if (!filling && wasFilling && state_ == TbsFrameState::Maximized) {
    state_ = TbsFrameState::Normal;
  } else {
    return;
  }
  UpdateButtons();
}

void TbsBusinessSkinForm::TrackNormalBounds() {
  if (state_ != TbsFrameState::Normal || (form_->windowState() & ~Qt::WindowActive)) return;
  const QRect now = form_->geometry();
  if (!normalHistory_.isEmpty() && normalHistory_.last() == now) return;
  normalHistory_.append(now);
  if (normalHistory_.size() > 4) normalHistory_.removeFirst();
}

QRect TbsBusinessSkinForm::BoundsBeforeMaximized() const {
  // A window manager may move and resize the window on its way to maximizing it before it says
  // that it did: the last bounds that share neither place nor size with the maximized ones.
  const QRect now = form_->geometry();
  for (auto it = normalHistory_.crbegin(); it != normalHistory_.crend(); ++it)
    if (it->topLeft() != now.topLeft() && it->size() != now.size()) return *it;
  return normalHistory_.isEmpty() ? now : normalHistory_.first();
}

void TbsBusinessSkinForm::UpdateMask() {
  QRegion outline = NinePatchOutline(form_->size(), outlinePicture_, outlineCorners_);
  if (outline == QRegion(form_->rect())) outline = QRegion();
  if (form_->mask() == outline) return;
  if (outline.isEmpty())
    form_->clearMask();
  else
    form_->setMask(outline);
}

void TbsBusinessSkinForm::Close() { form_->close(); }

void TbsBusinessSkinForm::ShowSystemMenu(const QPoint& global) {
  TbsSkinMenu* menu = systemMenu_.Replace(skinData_, QStringLiteral("systemMenu"), form_);
  auto add = [&](const QString& text, void (TbsBusinessSkinForm::*action)()) {
    connect(menu->AddItem(text), &QAction::triggered, this, action);
  };
  if (borderIcons_.testFlag(TbsBorderIcon::Minimize))
    add(QStringLiteral("Minimize"), &TbsBusinessSkinForm::Minimize);
  if (borderIcons_.testFlag(TbsBorderIcon::Maximize) && state_ != TbsFrameState::Maximized)
    add(QStringLiteral("Maximize"), &TbsBusinessSkinForm::Maximize);
  if (state_ != TbsFrameState::Normal) add(QStringLiteral("Restore"), &TbsBusinessSkinForm::Restore);
  if (borderIcons_.testFlag(TbsBorderIcon::RollUp) && state_ != TbsFrameState::RolledUp)
    add(QStringLiteral("Roll up"), &TbsBusinessSkinForm::RollUp);
  menu->addSeparator();
  add(QStringLiteral("Close"), &TbsBusinessSkinForm::Close);
  menu->popup(global);
}

void TbsBusinessSkinForm::Paint() {
  Application->PaintControl(form_, nullptr, [&] {
    QPainter p(form_);
    const int w = form_->width();
    const int h = form_->height();
    const bool active = form_->isActiveWindow();
    const TbsSkinEntry* frame = skinData_ ? skinData_->Entry(QStringLiteral("frame")) : nullptr;
    QPixmap picture = frame ? frame->Picture(QStringLiteral("Picture")) : QPixmap();
    if (!active && frame && !frame->Picture(QStringLiteral("InActivePicture")).isNull())
      picture = frame->Picture(QStringLiteral("InActivePicture"));
    if (!picture.isNull()) {
      const int corner = frame->Int(QStringLiteral("CornerWidth"), frame_.left() + 8);
      // The client area covers the middle; only the caption bar and the borders show.
      p.setClipRegion(QRegion(form_->rect()) - QRegion(form_->rect().marginsRemoved(frame_)));
      DrawNinePatch(p, form_->rect(), picture,
                    QMargins(corner, captionHeight_, corner, frame_.bottom()));
      p.setClipping(false);
    } else {
      QLinearGradient fill(0, 0, 0, captionHeight_);
      fill.setColorAt(0, active ? QColor(94, 125, 160) : QColor(160, 170, 180));
      fill.setColorAt(1, active ? QColor(50, 78, 110) : QColor(130, 140, 150));
      p.fillRect(QRect(0, 0, w, captionHeight_), fill);
      const QColor edge = active ? QColor(50, 78, 110) : QColor(130, 140, 150);
      p.fillRect(QRect(0, captionHeight_, frame_.left(), h - captionHeight_), edge);
      p.fillRect(QRect(w - frame_.right(), captionHeight_, frame_.right(), h - captionHeight_),
                 edge);
      p.fillRect(QRect(0, h - frame_.bottom(), w, frame_.bottom()), edge);
      p.setPen(QColor(0, 0, 0, 150));
      p.drawRect(0, 0, w - 1, h - 1);
    }

    int left = 8;
    if (auto* b = CaptionButton(TbsSkinCaptionButton::SystemMenu); b->isVisible())
      left = b->geometry().right() + 6;
    int right = w - 8;
    for (TbsSkinCaptionButton* b : buttons_)
      if (b->ButtonKind() != TbsSkinCaptionButton::SystemMenu && b->isVisible())
        right = std::min(right, b->geometry().left() - 4);
    const QRect text(left, 0, std::max(0, right - left), captionHeight_);
    p.setFont(CaptionFont());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    const QString caption =
        p.fontMetrics().elidedText(form_->Caption(), Qt::ElideRight, text.width());
    if (captionShadowOn_) {
      p.setPen(captionShadow_);
      p.drawText(text.translated(1, 1), flags, caption);
    }
    p.setPen(CaptionColor());
    p.drawText(text, flags, caption);
  });
}

void TbsBusinessSkinForm::UpdateCursor(const QPoint& pos) {
  const Qt::Edges e = state_ == TbsFrameState::Normal
                          ? FrameHitTest(form_->size(), pos, frame_, kTopGrip, kCornerSize)
                          : Qt::Edges();
  if (e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge))
    form_->setCursor(Qt::SizeFDiagCursor);
  else if (e == (Qt::RightEdge | Qt::TopEdge) || e == (Qt::LeftEdge | Qt::BottomEdge))
    form_->setCursor(Qt::SizeBDiagCursor);
  else if (e & (Qt::LeftEdge | Qt::RightEdge))
    form_->setCursor(Qt::SizeHorCursor);
  else if (e & (Qt::TopEdge | Qt::BottomEdge))
    form_->setCursor(Qt::SizeVerCursor);
  else
    form_->unsetCursor();
}

void TbsBusinessSkinForm::Press(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  drag_ = Drag::None;
  if (event->button() == Qt::RightButton) {
    if (InCaption(pos)) ShowSystemMenu(event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const Qt::Edges edges = state_ == TbsFrameState::Normal
                              ? FrameHitTest(form_->size(), pos, frame_, kTopGrip, kCornerSize)
                              : Qt::Edges();
  if (!edges && !(InCaption(pos) && state_ != TbsFrameState::Maximized)) return;
  drag_ = Drag::Pending;
  dragSpec_ = TWindowDrag{edges, event->globalPosition().toPoint(), form_->geometry(), minSize_,
                          WorkArea().size()};
  // A window system that follows the pointer only from where it is when asked gets the drag
  // right after the press, so that the window follows the whole travel. Not within the press
  // itself: input that came in with it is handled first, and a click that is over already (the
  // first of a double click, say) would leave the compositor holding a drag nobody makes. The
  // second press of a double click never comes here: the toolkit turns it into the double click.
  if (windowSystem_.TakesDragAtPress())
    QMetaObject::invokeMethod(this, &TbsBusinessSkinForm::HandOverPressedDrag,
                              Qt::QueuedConnection);
}

void TbsBusinessSkinForm::HandOverPressedDrag() {
  // The window system asks for the drag with the serial of the latest input it has read, and it
  // may have read the release already while its event still waits for delivery: the compositor
  // would then hold a drag with no button down and swallow the next click. So the input read so
  // far is delivered first, until a round delivers nothing, and the button state below is that
  // of the same input. A few rounds at most: each needs input that came in during the last.
  const QPointer<TbsBusinessSkinForm> alive(this);
  auto* dispatcher = QAbstractEventDispatcher::instance();
  for (int round = 0; dispatcher && round < 8; ++round)
    if (!dispatcher->processEvents(QEventLoop::ExcludeSocketNotifiers)) break;
  if (!alive) return;
  if (drag_ == Drag::Pending && (QGuiApplication::mouseButtons() & Qt::LeftButton) &&
      windowSystem_.StartDrag(form_, dragSpec_))
    drag_ = Drag::HandedOver;
}

void TbsBusinessSkinForm::Move(QMouseEvent* event) {
  if (drag_ == Drag::None) {
    if (event->buttons() == Qt::NoButton) UpdateCursor(event->position().toPoint());
    return;
  }
  // A drag the window manager had ends at the release, which may come after a motion that still
  // says the button is down (XWayland under mutter sends the pointer's return that way): the
  // window system's own word on the button is what counts then.
  if (!(event->buttons() & Qt::LeftButton) ||
      (drag_ == Drag::HandedOver && !windowSystem_.LeftButtonDown())) {
    drag_ = Drag::None;
    return;
  }
  const QPoint global = event->globalPosition().toPoint();
  if (drag_ == Drag::Pending) {
    if (windowSystem_.TakesDragAtPress()) return;  // it went over at the press
    if ((global - dragSpec_.pressGlobal).manhattanLength() <
        QGuiApplication::styleHints()->startDragDistance())
      return;
    // The window system moves and resizes where it can; by hand only where it refuses.
    if (windowSystem_.StartDrag(form_, dragSpec_)) {
      drag_ = Drag::HandedOver;
      return;
    }
    drag_ = Drag::ByHand;
  }
  form_->setGeometry(dragSpec_.GeometryAt(global));
}

bool TbsBusinessSkinForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched != form_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Paint:
      Paint();
      return true;
    case QEvent::Resize:
      LayoutButtons();
      UpdateMask();
      TrackNormalBounds();
      if (pendingRollUp_.isValid() && !(form_->windowState() & kFillingStates))
        form_->setGeometry(std::exchange(pendingRollUp_, QRect()));
      break;
    case QEvent::Move:
      TrackNormalBounds();
      break;
    case QEvent::WindowStateChange:
      FollowWindowState();
      break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
      form_->update();
      break;
    case QEvent::Show:
    case QEvent::ScreenChangeInternal:
      if (state_ == TbsFrameState::Normal) form_->setMaximumSize(WorkArea().size());
      break;
    case QEvent::MouseButtonPress:
      Press(static_cast<QMouseEvent*>(event));
      return true;
    case QEvent::MouseMove:
      Move(static_cast<QMouseEvent*>(event));
      return true;
    case QEvent::MouseButtonRelease:
      drag_ = Drag::None;
      return true;
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint pos = mouse->position().toPoint();
      const bool onEdge = state_ == TbsFrameState::Normal &&
                          FrameHitTest(form_->size(), pos, frame_, kTopGrip, kCornerSize);
      if (mouse->button() == Qt::LeftButton && InCaption(pos) && !onEdge) {
        drag_ = Drag::None;
        if (state_ == TbsFrameState::Normal)
          Maximize();
        else
          Restore();
      }
      return true;
    }
    case QEvent::Leave:
      if (drag_ == Drag::None) form_->unsetCursor();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
