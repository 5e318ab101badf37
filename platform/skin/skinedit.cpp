#include "skinedit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <limits>

#include "platform/forms/ansi.h"
#include "platform/forms/application.h"
#include "platform/forms/inputmethodclient.h"
#include "platform/system/sysutils.h"
#include "skinform.h"
#include "skinpaint.h"

TbsSkinEdit::TbsSkinEdit(QWidget* parent) : QLineEdit(parent) {
  // The edit sets no limit of its own: a picked row of any length comes back whole.
  setMaxLength(std::numeric_limits<int>::max());
  setFrame(false);
  setTextMargins(3, 0, 3, 0);
  setFocusPolicy(Qt::StrongFocus);
  ChangeSkinData();
}

std::string TbsSkinEdit::Text() const {
  QString value = text();
  if (const qsizetype nul = value.indexOf(QChar(0)); nul >= 0) value.truncate(nul);
  std::optional<std::string> bytes = ToAnsi(value);
  if (!bytes)
    throw Exception("No mapping for the Unicode character exists in the target multi-byte code page");
  return *std::move(bytes);
}

void TbsSkinEdit::SetText(std::string_view bytes) { setText(FromAnsi(bytes)); }

void TbsSkinEdit::ChangeSkinData() {
  TFontSpec font = defaultFont_;
  int height = DesignedBounds().height();
  QPalette pal = palette();
  // Without the skin's picture the box is drawn in the system's window colour.
  pal.setColor(QPalette::Base, QGuiApplication::palette().color(QPalette::Base));
  if (const TbsSkinEntry* entry = SkinEntry()) {
    font = entry->Font(defaultFont_);
    if (const QSize size = entry->PictureSize(QStringLiteral("Picture")); size.isValid())
      height = size.height();
  }
  pal.setColor(QPalette::Text, font.color);
  setPalette(pal);
  setFont(MakeFont(font));
  setGeometry(DesignedBounds().x(), DesignedBounds().y(), DesignedBounds().width(), height);
  update();
}

void TbsSkinEdit::SetImeName(const QString& name) {
  imeName_ = name;
  // The system's input methods are looked up once, while the window is being created.
  if (!name.isEmpty()) InputMethodClient().Prepare();
}

void TbsSkinEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // A menu of the box's own takes no focus from it on a system with focus-less menus. The window
  // becoming active again is a focus change of its own: the request applies again.
  if (imeName_.isEmpty() || event->reason() == Qt::PopupFocusReason) return;
  InputMethodClient().Request(imeName_);
}

void TbsSkinEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Another program's window taking the activation keeps the input method it has: only a focus
  // move inside this window brings the start-up layout back.
  if (imeName_.isEmpty() || event->reason() == Qt::PopupFocusReason ||
      event->reason() == Qt::ActiveWindowFocusReason)
    return;
  InputMethodClient().Release();
}

void TbsSkinEdit::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  // From the keyboard the menu opens at the box's centre, from the mouse at the pointer.
  ShowMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                        : mapToGlobal(rect().center()));
}

void TbsSkinEdit::ShowMenu(const QPoint& global) {
  TbsSkinMenu* menu = menu_.Replace(MenuSkinOf(this), QStringLiteral("editMenu"), window());
  const bool writable = !isReadOnly();
  const bool selection = hasSelectedText();
  const bool plain = echoMode() == QLineEdit::Normal;
  auto add = [&](const QString& caption, bool enabled, auto action) {
    QAction* item = menu->AddItem(caption);
    item->setEnabled(enabled);
    connect(item, &QAction::triggered, this, action);
  };
  add(QStringLiteral("Undo"), writable && isUndoAvailable(), [this] { undo(); });
  menu->addSeparator();
  add(QStringLiteral("Cut"), writable && selection && plain, [this] { cut(); });
  add(QStringLiteral("Copy"), selection && plain, [this] { copy(); });
  add(QStringLiteral("Paste"), writable && !QGuiApplication::clipboard()->text().isEmpty(),
      [this] { paste(); });
  add(QStringLiteral("Delete"), writable && selection, [this] { del(); });
  menu->addSeparator();
  add(QStringLiteral("Select All"), !text().isEmpty() && selectedText() != text(),
      [this] { selectAll(); });
  menu->popup(global);
}

void TbsSkinEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    ShowMenu(mapToGlobal(rect().center()));
    event->accept();
    return;
  }
  // Enter and Escape do nothing here: there is no default button and nothing to cancel.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      QLineEdit::keyPressEvent(event);
  }
}

void TbsSkinEdit::paintEvent(QPaintEvent* event) {
  Application->PaintControl(this, event, [&] {
    const QPixmap picture = SkinPicture(QStringLiteral("Picture"));
    {
      QPainter painter(this);
      if (!picture.isNull())
        DrawNinePatch(painter, rect(), picture, QMargins(2, 2, 2, 2));
      else
        painter.fillRect(rect(), palette().color(QPalette::Base));
    }
    QLineEdit::paintEvent(event);
    if (picture.isNull()) {
      QPainter painter(this);
      painter.setPen(palette().color(QPalette::Mid));
      painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
  });
}
