/*
 * Implements a skinned list box: a frame whose border surrounds a row area, a scroll area that
 * draws one text line per row, scrolls by whole rows and turns clicks, navigation keys, typed text
 * and input-method text into selections. The list box holds the selection index and the skin
 * settings (font, row height, selected colour, scroll-bar style). As the observer of items_ it
 * keeps the index, the scroll range and the accessibility notices in step with insertions,
 * removals and changes, and it runs compaction of the items in steps on a zero-delay timer. Rows
 * are stored as bytes and decoded with FromAnsi only for the part that can show or that a prefix
 * match needs.
 */
#include "skinlistbox.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QStyleOptionSlider>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "accessibility.h"
#include "platform/forms/ansi.h"
#include "platform/forms/application.h"
#include "platform/system/codepage.h"
#include "platform/system/tickcount.h"
#include "skinpaint.h"
#include "skinpopupmenu.h"

namespace {

// A scroll bar drawn from the skin: the track's colour, the thumb's picture, the arrows' colour.
class TbsSkinScrollStyle : public QProxyStyle {
 public:
  // Either colour falls back to its default when the entry lacks it.
  TbsSkinScrollStyle(TbsSkinData* skin, const TbsSkinEntry& entry)
      : skin_(skin),
        track_(entry.Color(QStringLiteral("TrackColor"), QColor(238, 238, 238))),
        arrow_(entry.Color(QStringLiteral("ArrowColor"), QColor(96, 96, 96))) {}

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // Only scroll bars with slider options are drawn here; any other control goes to the base
    // style.
    if (control != CC_ScrollBar || !bar) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    Application->PaintControl(const_cast<QWidget*>(widget), nullptr, [&] {
      painter->fillRect(bar->rect, track_);
      const QRect thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
      // The entry is looked up at each paint through a QPointer, so once the skin data is deleted
      // the thumb falls back to a grey fill.
      const TbsSkinEntry* entry = skin_ ? skin_->Entry(QStringLiteral("scrollbar")) : nullptr;
      const QPixmap picture = entry ? entry->Picture(QStringLiteral("ThumbPicture")) : QPixmap();
      if (!picture.isNull())
        DrawNinePatch(*painter, thumb.adjusted(1, 0, -1, 0), picture, QMargins(3, 3, 3, 3));
      else
        painter->fillRect(thumb.adjusted(1, 0, -1, 0), QColor(200, 200, 200));
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(Qt::NoPen);
      painter->setBrush(arrow_);
      // Each arrow is a triangle 8 pixels wide and 4 high around its button's centre: for the up
      // arrow d is -2, so the base lies at c.y()+2 and the tip at c.y()-2; the down arrow is the
      // mirror image.
      for (auto [part, up] :
           {std::pair{SC_ScrollBarSubLine, true}, std::pair{SC_ScrollBarAddLine, false}}) {
        const QRectF r = subControlRect(control, option, part, widget);
        const QPointF c = r.center();
        const qreal d = up ? -2 : 2;
        const QPointF points[3] = {
            {c.x() - 4, c.y() - d}, {c.x() + 4, c.y() - d}, {c.x(), c.y() + d}};
        painter->drawPolygon(points, 3);
      }
    });
  }

 private:
  QPointer<TbsSkinData> skin_;
  QColor track_;
  QColor arrow_;
};

constexpr std::uint64_t kTypeAheadPause = 500;  // ms; a longer pause starts a new prefix

// Empty unless a test sets it, so painting normally calls nothing here.
std::function<void(int, std::size_t)>& RowDrawFault() {
  static std::function<void(int, std::size_t)> fault;
  return fault;
}
constexpr int kFrameWidth = 2;

// Also true for an empty view.
bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Only A to Z change; every other byte, bytes of 0x80 and above included, is kept.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

// The function is called for each row painted, with its index and the number of bytes shown,
// before the text is drawn; if it throws, the paint failure path runs.
void SetRowDrawFaultForTesting(std::function<void(int row, std::size_t bytes)> fault) {
  RowDrawFault() = std::move(fault);
}

TbsSkinListRowArea::TbsSkinListRowArea(TbsSkinListBox* list)
    : QAbstractScrollArea(list), list_(list) {
  setObjectName("rowArea");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The paint event fills the exposed area itself.
  viewport()->setAutoFillBackground(false);
  // A right click must not focus the rows: the focus comes only with a left click or the keys.
  setFocusPolicy(Qt::TabFocus);
  // Text composed with an input method searches the rows as typed text does.
  setAttribute(Qt::WA_InputMethodEnabled);
  // Context menus over any part of the list are the list control's.
  setContextMenuPolicy(Qt::NoContextMenu);
  viewport()->setContextMenuPolicy(Qt::NoContextMenu);
  verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  // The scroll bar's value is the top row, so any change to it repaints the rows.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
          [this] { viewport()->update(); });
}

int TbsSkinListRowArea::TopRow() const { return verticalScrollBar()->value(); }

int TbsSkinListRowArea::VisibleRows() const {
  // Partly shown rows do not count: a 100-pixel viewport with 18-pixel rows gives 5. The result is
  // never below 1, and a zero row height is treated as 1.
  return std::max(1, viewport()->height() / std::max(1, list_->ItemHeight()));
}

int TbsSkinListRowArea::RowAt(const QPoint& pos) const {
  // Points left or right of the viewport give -1, as do points below the last row, because the row
  // found is checked against the count.
  if (pos.y() < 0 || pos.x() < 0 || pos.x() >= viewport()->width()) return -1;
  const int row = TopRow() + pos.y() / std::max(1, list_->ItemHeight());
  return row < list_->Items().Count() ? row : -1;
}

QRect TbsSkinListRowArea::RowRect(int row) const {
  const int h = list_->ItemHeight();
  // The top can be negative for rows above the top row, and beyond the viewport for rows below it.
  return QRect(0, (row - TopRow()) * h, viewport()->width(), h);
}

// Scrolls as little as needed: with top 10 and 5 full rows, row 17 sets the top to 13 so that it
// becomes the last full row, and row 8 becomes the new top.
void TbsSkinListRowArea::EnsureVisible(int row) {
  const int top = TopRow();
  const int fully = VisibleRows();
  if (row < top)
    verticalScrollBar()->setValue(row);
  else if (row >= top + fully)
    verticalScrollBar()->setValue(row - fully + 1);
}

void TbsSkinListRowArea::RowsChanged() {
  const int count = list_->Items().Count();
  const int fully = VisibleRows();
  QScrollBar* bar = verticalScrollBar();
  // The largest top puts the last row at the bottom: 100 rows with 5 in view give 0 to 95, and
  // fewer rows than fit give 0 to 0.
  bar->setRange(0, std::max(0, count - fully));
  bar->setPageStep(fully);
  bar->setSingleStep(1);
  viewport()->update();
}

void TbsSkinListRowArea::SetScrollBarSkin(TbsSkinData* skin) {
  // The old style is deleted only after the scroll bar has been given the new one, or none, so the
  // bar is never left on a deleted style; the new style is parented to the area, which frees it
  // with the area.
  QProxyStyle* old = scrollStyle_;
  const TbsSkinEntry* entry = skin ? skin->Entry(QStringLiteral("scrollbar")) : nullptr;
  scrollStyle_ = entry ? new TbsSkinScrollStyle(skin, *entry) : nullptr;
  if (scrollStyle_) scrollStyle_->setParent(this);
  verticalScrollBar()->setStyle(scrollStyle_);
  delete old;
}

void TbsSkinListRowArea::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new height changes VisibleRows, so the range and page step are recomputed.
  RowsChanged();
}

std::string_view TbsSkinListRowArea::ShownBytes(int row) const {
  // A character drawn takes at most four bytes and, unless it takes no room at all, at least a
  // pixel: bytes beyond that many for each pixel of the width can never show. One more byte
  // tells whether the cut falls inside a character.
  const auto most = 4 * static_cast<std::size_t>(std::max(0, viewport()->width())) + 4;
  const std::string_view bytes = list_->Items().Head(row, most + 1);
  return bytes.substr(0, CharPrefixSize(bytes, most));
}

QString TbsSkinListRowArea::ShownText(int row) const {
  return FromAnsi(ShownBytes(row));
}

void TbsSkinListRowArea::paintEvent(QPaintEvent* event) {
  Application->PaintControl(viewport(), event, [&] {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    const TStrings& rows = list_->Items();
    const int h = std::max(1, list_->ItemHeight());
    const int first = TopRow() + event->rect().top() / h;
    // Only the rows that meet the exposed rectangle are drawn; the last is clamped to the final
    // row, so with no rows the loop does not run.
    const int last = std::min(rows.Count() - 1, TopRow() + event->rect().bottom() / h);
    const int selected = list_->ItemIndex();
    // The caret: the selected row, or the first one while nothing is selected.
    const int caret = selected >= 0 ? selected : 0;
    painter.setFont(font());
    // A row whose text cannot be drawn is left blank; the rows after it are still drawn.
    std::exception_ptr failure;
    for (int row = first; row <= last; ++row) {
      const QRect r = RowRect(row);
      // The selected row's picture is decoded only once a selected row is in view.
      const QPixmap itemPicture = row == selected ? list_->ItemPicture() : QPixmap();
      if (row == selected) {
        if (!itemPicture.isNull()) {
          DrawNinePatch(painter, r, itemPicture, QMargins(3, 3, 3, 3));
        } else {
          painter.fillRect(r, palette().color(QPalette::Highlight));
        }
      }
      // The dotted caret frame is drawn only while the row area has the focus.
      if (row == caret && hasFocus()) {
        QPen pen(QColor(100, 100, 100));
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
      }
      const bool plainSelected = row == selected && itemPicture.isNull();
      // A plain highlight fill takes the palette's highlighted text colour, a skinned selection
      // picture takes the skin's selected colour, and any other row takes the row font's colour.
      painter.setPen(plainSelected     ? palette().color(QPalette::HighlightedText)
                     : row == selected ? list_->SelectedFontColor()
                                       : list_->RowFont().color);
      try {
        const std::string_view shown = ShownBytes(row);
        if (RowDrawFault()) RowDrawFault()(row, shown.size());
        painter.drawText(r.adjusted(3, 0, -3, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FromAnsi(shown));
      } catch (...) {
        // Only the first failure is kept; it is rethrown after the loop, inside the PaintControl
        // callback, once every other row has been drawn.
        if (!failure) failure = std::current_exception();
      }
    }
    // The first failure caught in the loop goes out of the paint callback here.
    if (failure) std::rethrow_exception(failure);
  });
}

void TbsSkinListRowArea::mousePressEvent(QMouseEvent* event) {
  // Every press is accepted, so none reaches the list box; a left press focuses the rows even
  // below the last row, where it selects nothing.
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  const int row = RowAt(event->position().toPoint());
  if (row >= 0) list_->SelectByUser(row);
}

// A double click counts as another press, so it selects again and raises OnListBoxClick again.
void TbsSkinListRowArea::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// Accepted so that the event does not go to the parent.
void TbsSkinListRowArea::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void TbsSkinListRowArea::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void TbsSkinListRowArea::keyPressEvent(QKeyEvent* event) {
  // The keypad modifier is dropped, so keypad arrows, Home and End navigate like the main keys.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      // With any other modifier these keys go on to the text check below.
      if (mods == Qt::NoModifier) {
        list_->Navigate(event->key());
        event->accept();
        return;
      }
      break;
    case Qt::Key_Backspace:
      if (mods == Qt::NoModifier) {
        // Backspace searches the rows again, so it runs under the same failure boundary as typing.
        Application->Invoke([this] { list_->TypeAheadBackspace(); });
        event->accept();
        return;
      }
      break;
    case Qt::Key_F10:
      if (mods == Qt::ShiftModifier) {
        // Shift+F10 opens the list's context menu at its top-left corner, as the menu key does.
        list_->PopupAtCorner();
        event->accept();
        return;
      }
      break;
    default:
      break;
  }
  const QString text = event->text();
  // Any unit below 0x20, or 0x7F, makes the text unprintable, so Tab, Enter and Escape are left to
  // the parents.
  const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
    return c.unicode() >= 0x20 && c.unicode() != 0x7F;
  });
  // Shift is allowed, so capital letters search as well; Control, Alt and Meta combinations are
  // left for shortcuts.
  if (printable && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    // Type-ahead decodes rows, which can fail like any allocation: under the failure boundary.
    Application->Invoke([&] { list_->TypeAhead(text); });
    event->accept();
    return;
  }
  event->ignore();
}

void TbsSkinListRowArea::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
  // After the toolkit has announced the list, its selected row; a click announces the row it
  // selects itself.
  if (event->reason() != Qt::MouseFocusReason)
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The focus is checked again because it may have moved on before this queued call runs.
          if (hasFocus()) NotifyAccessibleSelection(this, list_->ItemIndex());
        },
        Qt::QueuedConnection);
}

void TbsSkinListRowArea::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void TbsSkinListRowArea::inputMethodEvent(QInputMethodEvent* event) {
  // Only what the input method commits counts; what it is still composing shows in its own
  // window.
  if (!event->commitString().isEmpty()) list_->TypeAhead(event->commitString());
  event->accept();
}

QVariant TbsSkinListRowArea::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle: {
      // The input method's window opens at the selected row, or at the first one.
      const QRect row = RowRect(std::max(0, list_->ItemIndex()));
      // The row's top-left is mapped from the viewport to the area, and a rectangle one pixel wide
      // marks the row's left edge.
      return QRect(viewport()->mapTo(this, row.topLeft()), QSize(1, row.height()));
    }
    case Qt::ImFont:
      return font();
    case Qt::ImHints:
      // Predictive text is off: each committed string is a search.
      return int(Qt::ImhNoPredictiveText);
    case Qt::ImSurroundingText:
    // The rows have no editable text, so there is nothing around or before the input position.
    case Qt::ImCurrentSelection:
      return QString();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
      return 0;
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

TbsSkinListBox::TbsSkinListBox(QWidget* parent)
    : QFrame(parent), compactTimer_(new QTimer(this)), rowArea_(new TbsSkinListRowArea(this)) {
  compactTimer_->setSingleShot(true);
  // Each timeout runs one compaction step; CompactWhenIdle restarts the zero-delay timer while
  // more is pending, so the work is spread over turns of the event loop.
  connect(compactTimer_, &QTimer::timeout, this, [this] {
    items_.CompactStep(4 << 20);
    CompactWhenIdle();
  });
  InstallSkinAccessibility();
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  // As the observer, the list box gets RowsInserted, RowsRemoved and Changed; the destructor
  // detaches it again.
  items_.SetObserver(this);
  defaultFont_.color = palette().color(QPalette::WindowText);
  ChangeSkinData();
}

// Detaches before items_, a member, is destroyed after this body.
TbsSkinListBox::~TbsSkinListBox() { items_.SetObserver(nullptr); }

void TbsSkinListBox::SetItemIndex(int index) {
  // Any index out of range, negative ones included, clears the selection: 5 with three rows gives
  // -1. Unlike SelectByUser, it neither scrolls nor raises OnListBoxClick.
  itemIndex_ = (index >= 0 && index < items_.Count()) ? index : -1;
  SelectionChanged();
}

void TbsSkinListBox::SetAccessibleName(const QString& name) {
  setAccessibleName(name);
  rowArea_->setAccessibleName(name);
}

void TbsSkinListBox::ChangeSkinData() {
  // Starting from the defaults keeps a skin without a picture or colour from inheriting values
  // from the previous skin.
  font_ = defaultFont_;
  itemHeight_ = kDefaultItemHeight;
  selectedColor_ = font_.color;
  if (const TbsSkinEntry* entry = SkinEntry()) {
    font_ = entry->Font(defaultFont_);
    selectedColor_ = entry->Color(QStringLiteral("ActiveFontColor"), font_.color);
    // The row height is the item picture's height, so a 20-pixel picture gives 20-pixel rows.
    if (const QSize item = entry->PictureSize(QStringLiteral("ItemPicture")); item.isValid())
      itemHeight_ = item.height();
  }
  rowArea_->SetScrollBarSkin(SkinData());
  rowArea_->setFont(MakeFont(font_));
  rowArea_->RowsChanged();
  update();
}

void TbsSkinListBox::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // The row area is inset by the frame width on each side, so the border painted below stays
  // visible around it.
  rowArea_->setGeometry(rect().adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth));
}

void TbsSkinListBox::paintEvent(QPaintEvent* event) {
  Application->PaintControl(this, event, [&] {
    QPainter painter(this);
    // A skin frame picture replaces both the plain fill and the border.
    if (const QPixmap frame = SkinPicture(QStringLiteral("Picture")); !frame.isNull()) {
      DrawNinePatch(painter, rect(), frame, QMargins(2, 2, 2, 2));
      return;
    }
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  });
}

void TbsSkinListBox::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (!popupMenu_) return;
  // The menu key opens the menu at the corner, the mouse at the pointer; with no popup menu the
  // event is still accepted and goes no further.
  if (event->reason() == QContextMenuEvent::Keyboard)
    PopupAtCorner();
  else
    popupMenu_->Popup(event->globalPos(), this);
}

void TbsSkinListBox::PopupAtCorner() {
  if (popupMenu_) popupMenu_->Popup(mapToGlobal(QPoint(0, 0)), this);
}

void TbsSkinListBox::SelectByUser(int row) {
  // The row is not checked here: the callers pass RowAt's hits, Navigate's clamped rows,
  // FindPrefix's matches, or row 0 only when rows exist.
  itemIndex_ = row;
  rowArea_->EnsureVisible(row);
  SelectionChanged();
  // Raised for each user selection, keys and type-ahead included, and also when a click selects
  // the same row again.
  if (OnListBoxClick) Application->Invoke([this] { OnListBoxClick(this); });
}

void TbsSkinListBox::Navigate(int key) {
  const int count = items_.Count();
  if (count == 0) return;
  // A page keeps one row of context: 10 rows in view move 9 at a time, and never fewer than 1.
  const int page = std::max(1, rowArea_->VisibleRows() - 1);
  const int from = itemIndex_;
  int to = from;
  switch (key) {
    case Qt::Key_Up:
    // With nothing selected, Up and PageUp go to row 0, Down goes to 0 as well (from -1 plus one),
    // and PageDown goes to one page.
    case Qt::Key_Left: to = from < 0 ? 0 : from - 1; break;
    case Qt::Key_Down:
    case Qt::Key_Right: to = from + 1; break;
    case Qt::Key_PageUp: to = from < 0 ? 0 : from - page; break;
    case Qt::Key_PageDown: to = from < 0 ? page : from + page; break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = count - 1; break;
    default: return;
  }
  to = std::clamp(to, 0, count - 1);
  // At an end the key changes nothing and raises no click.
  if (to == from) return;
  SelectByUser(to);
}

bool TbsSkinListBox::TypeAheadTimedOut() {
  const std::uint64_t now = GetTickCount();
  // The first key, or a pause of 500 ms or more since the last one, starts a new prefix.
  const bool timedOut = !lastTypeAhead_ || now - *lastTypeAhead_ >= kTypeAheadPause;
  lastTypeAhead_ = now;
  return timedOut;
}

void TbsSkinListBox::TypeAhead(const QString& text) {
  if (TypeAheadTimedOut()) prefix_.clear();
  prefix_ += text;
  // Without a match the selection stays, but the prefix keeps what was typed.
  if (const int row = FindPrefix(prefix_); row >= 0) SelectByUser(row);
}

void TbsSkinListBox::TypeAheadBackspace() {
  if (TypeAheadTimedOut()) prefix_.clear();
  if (!prefix_.isEmpty()) {
    // One character, also when it takes two UTF-16 units.
    const bool pair = prefix_.size() >= 2 && prefix_.back().isLowSurrogate() &&
                      prefix_[prefix_.size() - 2].isHighSurrogate();
    prefix_.chop(pair ? 2 : 1);
  }
  // Once the prefix is emptied, the selection goes back to the first row.
  if (prefix_.isEmpty()) {
    if (items_.Count() > 0) SelectByUser(0);
    return;
  }
  if (const int row = FindPrefix(prefix_); row >= 0) SelectByUser(row);
}

int TbsSkinListBox::FindPrefix(const QString& prefix) const {
  // The count is in UTF-16 units, which equals the byte count when the prefix is ASCII.
  const auto n = static_cast<std::size_t>(prefix.size());
  // An ASCII prefix is compared with a row's leading ASCII bytes without decoding them: at a
  // million rows that is the difference between a key press that lags and one that does not.
  const bool asciiPrefix =
      std::all_of(prefix.begin(), prefix.end(), [](QChar c) { return c.unicode() < 0x80; });
  std::string lowered;
  if (asciiPrefix)
    for (QChar c : prefix) lowered += LowerAscii(static_cast<char>(c.unicode()));
  // No character takes more than four bytes in the code pages a locale can have.
  const std::size_t most = 4 * n + 4;
  for (int i = 0, count = items_.Count(); i < count; ++i) {
    const std::string_view row = items_.Head(i, most);
    if (asciiPrefix) {
      const std::string_view head = row.substr(0, n);
      if (IsAscii(head)) {
        // An all-ASCII head shorter than the prefix means the row itself is shorter, so it cannot
        // match.
        if (head.size() < n) continue;
        bool equal = true;
        // With the prefix "ab" and a row "ABC", the head "AB" lowers to "ab" and the row matches
        // without decoding.
        for (std::size_t k = 0; k < n && equal; ++k) equal = LowerAscii(head[k]) == lowered[k];
        if (equal) return i;
        continue;
      }
    }
    // Rows whose head holds non-ASCII bytes, and every row for a non-ASCII prefix, are decoded and
    // compared without regard to case.
    if (FromAnsi(row).startsWith(prefix, Qt::CaseInsensitive)) return i;
  }
  return -1;
}

void TbsSkinListBox::SelectionChanged() {
  // Every change of selection repaints the rows and is announced for accessibility.
  rowArea_->viewport()->update();
  NotifyAccessibleSelection(rowArea_, itemIndex_);
}

// The inserted range is not used: the whole scroll range is recomputed.
void TbsSkinListBox::RowsInserted(int, int) {
  rowArea_->RowsChanged();
  NotifyAccessibleRowsChanged(rowArea_);
}

void TbsSkinListBox::CompactWhenIdle() {
  if (items_.CompactionPending() && !compactTimer_->isActive()) compactTimer_->start(0);
}

void TbsSkinListBox::RowsRemoved(int first, int last) {
  CompactWhenIdle();
  // With row 10 selected, removing rows 3 to 5 moves the selection to 7; with row 4 selected it
  // clears, and row 2 stays.
  if (itemIndex_ >= first && itemIndex_ <= last)
    itemIndex_ = -1;
  else if (itemIndex_ > last)
    itemIndex_ -= last - first + 1;
  rowArea_->RowsChanged();
  NotifyAccessibleRowsChanged(rowArea_);
  SelectionChanged();
}

void TbsSkinListBox::Changed() {
  CompactWhenIdle();
  // The selection is kept unless it now lies beyond the last row.
  if (itemIndex_ >= items_.Count()) itemIndex_ = -1;
  rowArea_->RowsChanged();
  NotifyAccessibleRowsChanged(rowArea_);
  SelectionChanged();
}
