/*
 * Gives the program's pop-up menus their look and fixes up mouse handling for them. The style
 * reads the skin's "menuitem" entry once, when it is built, for the item font, highlight colour
 * and item height, but reads "popupwindow" again each time it draws a panel. A menu owns its style
 * as a child and deletes itself on close. The open-menu holder closes its previous menu before it
 * makes the next one. Each menu clears its pressed flag when shown and sets it on a press, and
 * uses it to decide whether a double click is its own.
 */
#include "skinmenu.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include "accessibility.h"
#include "platform/forms/application.h"

namespace {
// Height of a separator row; kTextIndent is the left gap before item text, and also where
// separator lines begin.
constexpr int kSeparatorHeight = 7;
constexpr int kTextIndent = 28;
}  // namespace

// Falls back to the window-text colour, with the highlight colour the same; with a "menuitem"
// entry the font comes from the skin, and the highlight colour from ActiveFontColor, or else the
// font's own colour.
TbsSkinMenuStyle::TbsSkinMenuStyle(TbsSkinData* skin) : QProxyStyle(), skin_(skin) {
  font_.color = QGuiApplication::palette().color(QPalette::WindowText);
  highlightFontColor_ = font_.color;
  const TbsSkinEntry* item = skin ? skin->Entry(QStringLiteral("menuitem")) : nullptr;
  if (item) {
    font_ = item->Font(font_);
    highlightFontColor_ = item->Color(QStringLiteral("ActiveFontColor"), font_.color);
    const QSize picture = item->PictureSize(QStringLiteral("ActivePicture"));
    // The ActivePicture is stretched over the whole item, so its own height wins over ItemHeight;
    // with neither, the height stays 20.
    itemHeight_ =
        picture.isValid() ? picture.height() : item->Int(QStringLiteral("ItemHeight"), itemHeight_);
  }
}

QSize TbsSkinMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                         const QSize& size, const QWidget* widget) const {
  if (type == CT_MenuItem) {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (item && item->menuItemType == QStyleOptionMenuItem::Separator)
      return QSize(size.width(), kSeparatorHeight);
    // Width is the indent, the text's advance and 24 more: a 60-pixel caption gives 28 + 60 + 24 =
    // 112.
    const int text = item ? QFontMetrics(MakeFont(font_)).horizontalAdvance(item->text) : 0;
    return QSize(kTextIndent + text + 24, itemHeight_);
  }
  return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int TbsSkinMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                  const QWidget* widget) const {
  switch (metric) {
    case PM_MenuPanelWidth: return 1;
    case PM_MenuHMargin: return 2;
    case PM_MenuVMargin: return 2;
    case PM_SubMenuOverlap: return 0;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

int TbsSkinMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const {
  // Disabled items are never highlighted, which matches the enabled check on selection in
  // drawControl.
  if (hint == SH_Menu_AllowActiveAndDisabled) return 0;
  if (hint == SH_Menu_MouseTracking) return 1;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void TbsSkinMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                     QPainter* painter, const QWidget* widget) const {
  // Both elements draw the border, but only the panel fills, so drawing the frame never covers the
  // items; without the skin entry, fixed greys are used.
  if (element == PE_PanelMenu || element == PE_FrameMenu) {
    const TbsSkinEntry* window = skin_ ? skin_->Entry(QStringLiteral("popupwindow")) : nullptr;
    const QColor fill = window ? window->Color(QStringLiteral("Color"), QColor(240, 240, 240))
                               : QColor(240, 240, 240);
    const QColor border = window ? window->Color(QStringLiteral("BorderColor"), QColor(151, 151, 151))
                                 : QColor(151, 151, 151);
    if (element == PE_PanelMenu) painter->fillRect(option->rect, fill);
    painter->setPen(border);
    // QRect's right and bottom edges are inclusive, so shrinking by one keeps the one-pixel pen
    // inside, to match PM_MenuPanelWidth of 1.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TbsSkinMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
  if (element != CE_MenuItem) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  Application->PaintControl(const_cast<QWidget*>(widget), nullptr, [&] {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!item) return;
    const QRect r = item->rect;
    // A separator is a grey line with a white one under it, from the text indent to two pixels
    // short of the right edge.
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
      const int y = r.center().y();
      painter->setPen(QColor(224, 224, 224));
      painter->drawLine(r.left() + kTextIndent, y, r.right() - 2, y);
      painter->setPen(Qt::white);
      painter->drawLine(r.left() + kTextIndent, y + 1, r.right() - 2, y + 1);
      return;
    }
    const bool enabled = item->state & State_Enabled;
    const bool selected = enabled && (item->state & State_Selected);
    if (selected) {
      const TbsSkinEntry* entry = skin_ ? skin_->Entry(QStringLiteral("menuitem")) : nullptr;
      const QPixmap picture = entry ? entry->Picture(QStringLiteral("ActivePicture")) : QPixmap();
      // The skin's picture fills the item; without it a blue gradient with an outline is drawn
      // instead.
      if (!picture.isNull()) {
        painter->drawPixmap(r, picture);
      } else {
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, QColor(232, 241, 251));
        fill.setColorAt(1, QColor(208, 226, 247));
        painter->fillRect(r.adjusted(1, 0, -1, 0), fill);
        painter->setPen(QColor(168, 216, 235));
        painter->drawRect(r.adjusted(1, 0, -2, -1));
      }
    }
    painter->setFont(MakeFont(font_));
    // Disabled items are grey whatever their state; highlighted ones use the skin's active colour.
    painter->setPen(!enabled   ? QColor(141, 141, 141)
                    : selected ? highlightFontColor_
                               : font_.color);
    painter->drawText(r.adjusted(kTextIndent, 0, -4, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextHideMnemonic,
                      item->text);
  });
}

TbsSkinMenu::TbsSkinMenu(TbsSkinData* skin, QWidget* parent)
    : QMenu(parent), style_(new TbsSkinMenuStyle(skin)) {
  InstallSkinAccessibility();
  // Parenting the style to the menu makes it go when the menu is deleted.
  style_->setParent(this);
  setStyle(style_);
  setFont(MakeFont(style_->ItemFont()));
  setAttribute(Qt::WA_DeleteOnClose);
}

TbsSkinMenu* TbsOpenMenu::Replace(TbsSkinData* skin, const QString& name, QWidget* window) {
  // The old menu deletes itself on close, which clears the QPointer; if it has already gone, the
  // pointer is null and nothing is closed.
  if (menu_) menu_->close();
  menu_ = new TbsSkinMenu(skin, window);
  menu_->setObjectName(name);
  return menu_;
}

QAction* TbsSkinMenu::AddItem(const QString& caption) {
  QString text = caption;
  // QMenu takes '&' as an access-key marker and text after a tab as a shortcut column, so "A&B\tC"
  // becomes "A&&B C" and is shown as "A&B C".
  text.replace(QLatin1Char('&'), QLatin1String("&&"));
  text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return addAction(text);
}

void TbsSkinMenu::showEvent(QShowEvent* event) {
  QMenu::showEvent(event);
  // Cleared on each show, so a press from before this opening never counts.
  pressed_ = false;
  NotifyAccessibleMenuShown(this, true);
}

void TbsSkinMenu::mousePressEvent(QMouseEvent* event) {
  // Set before the base handler, which may act on the press and close the menu.
  pressed_ = true;
  QMenu::mousePressEvent(event);
}

void TbsSkinMenu::mouseDoubleClickEvent(QMouseEvent* event) {
  // A second click soon after the first is a double click, and the toolkit hands its second half
  // to the menu that the press itself just opened, which would take it for a click and close at
  // once. Only a double click whose press this menu had is the menu's own.
  if (!pressed_) {
    event->accept();
    return;
  }
  QMenu::mouseDoubleClickEvent(event);
}

void TbsSkinMenu::hideEvent(QHideEvent* event) {
  NotifyAccessibleMenuShown(this, false);
  QMenu::hideEvent(event);
}
