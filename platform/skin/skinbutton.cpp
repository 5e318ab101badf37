/*
 * Paints a skinned button from skin pictures for its pressed, hovered and normal states, and falls
 * back to a fixed gradient and frame when the skin has no picture. ChangeSkinData reads the font,
 * the state colors and the height from the skin entry at the time of the call. The constructor
 * calls it once, after setting the default font color. A click reaches OnClick only through
 * Application->Invoke, never straight from the signal.
 */
#include "skinbutton.h"

#include <QPainter>

#include "platform/forms/application.h"
#include "skinpaint.h"

TbsSkinXFormButton::TbsSkinXFormButton(QWidget* parent) : QAbstractButton(parent) {
  // The button never takes keyboard focus, so it is pressed only by the pointer.
  setFocusPolicy(Qt::NoFocus);
  setAutoRepeat(false);
  setCheckable(false);
  // Hover makes the widget repaint on enter and leave, which underMouse-based painting needs.
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // OnClick is checked when the click arrives; only the call itself goes through Invoke.
    if (OnClick) Application->Invoke([this] { OnClick(this); });
  });
  defaultFont_.color = palette().color(QPalette::WindowText);
  ChangeSkinData();
}

void TbsSkinXFormButton::SetCaption(const QString& caption) {
  caption_ = caption;
  // The accessible name; the caption is never parsed for an access key.
  setText(QString(caption).replace(QLatin1Char('&'), QLatin1String("&&")));
  update();
}

void TbsSkinXFormButton::ChangeSkinData() {
  font_ = defaultFont_;
  // Height starts at the designed height and becomes the Picture's height when the skin has one;
  // position and width stay as designed.
  int height = DesignedBounds().height();
  activeColor_ = downColor_ = font_.color;
  if (const TbsSkinEntry* entry = SkinEntry()) {
    font_ = entry->Font(defaultFont_);
    activeColor_ = entry->Color(QStringLiteral("ActiveFontColor"), font_.color);
    // Pressed color defaults to the hover color, which defaults to the font color.
    downColor_ = entry->Color(QStringLiteral("DownFontColor"), activeColor_);
    if (const QSize size = entry->PictureSize(QStringLiteral("Picture")); size.isValid())
      height = size.height();
  }
  setFont(MakeFont(font_));
  setGeometry(DesignedBounds().x(), DesignedBounds().y(), DesignedBounds().width(), height);
  update();
}

QColor TbsSkinXFormButton::CurrentFontColor() const {
  // Pressed wins over hover.
  return isDown() ? downColor_ : underMouse() ? activeColor_ : font_.color;
}

void TbsSkinXFormButton::paintEvent(QPaintEvent* event) {
  Application->PaintControl(this, event, [&] {
    QPainter painter(this);
    QPixmap picture = isDown()       ? SkinPicture(QStringLiteral("DownPicture"))
                      : underMouse() ? SkinPicture(QStringLiteral("ActivePicture"))
                                     : QPixmap();
    // A missing state picture, or the normal state, falls back to Picture.
    if (picture.isNull()) picture = SkinPicture(QStringLiteral("Picture"));
    if (!picture.isNull()) {
      DrawNinePatch(painter, rect(), picture, QMargins(4, 4, 4, 4));
      painter.setFont(font());
      painter.setPen(CurrentFontColor());
      // caption_ is drawn, not text(), so ampersands show as typed.
      painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
      return;
    }
    // Shrunk by one so the one-pixel frame drawn by drawRect stays inside the widget.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    QLinearGradient fill(0, 0, 0, height());
    const bool down = isDown();
    const bool hot = underMouse();
    fill.setColorAt(0, down  ? QColor(196, 229, 246)
                       : hot ? QColor(234, 246, 253)
                             : QColor(242, 242, 242));
    fill.setColorAt(1, down  ? QColor(152, 209, 239)
                       : hot ? QColor(190, 230, 253)
                             : QColor(207, 207, 207));
    painter.fillRect(r, fill);
    painter.setPen(hot || down ? QColor(60, 127, 177) : QColor(112, 112, 112));
    painter.drawRect(r);
    painter.setFont(font());
    painter.setPen(CurrentFontColor());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
  });
}
