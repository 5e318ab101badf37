// The list commands and the selection rules, driven through the real window with mouse, keys
// and context-menu events.
#include <QApplication>
#include <QInputMethodQueryEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <clocale>

#include "harness.h"
#include "texts.h"
#include "platform/forms/ansi.h"
#include "platform/system/codepage.h"
#include "platform/system/tickcount.h"

// Qt Test object whose private slots are the test functions; Qt Test runs init before and cleanup
// after each one, so every test starts with a freshly opened main window, an empty message-box
// record and a clock that only moves when a test moves it.
class ListCommandsTest : public QObject {
  Q_OBJECT

 private:
  TbsSkinListBox* pending() { return Form1->bsSkinListBox1; }
  TbsSkinListBox* completed() { return Form1->bsSkinListBox2; }
  TbsSkinEdit* entry() { return Form1->bsSkinEdit1; }
  void clickAdd() { QTest::mouseClick(Form1->bsSkinXFormButton1, Qt::LeftButton); }
  // Right-clicks the row area at the centre of the given row, or near its top-left corner when the
  // row is negative, then picks the menu item with that text. A right click does not change the
  // selection, so the command acts on whatever row was selected before.
  void choose(TbsSkinListBox* list, int rightClickRow, const QString& item) {
    const QPoint at = rightClickRow >= 0 ? RowCenter(list, rightClickRow) : QPoint(5, 5);
    RightClick(list->RowArea()->viewport(), at);
    ChooseItem(item);
  }

  // Fake tick count handed to the window in init; tests add milliseconds to it to decide whether
  // keystrokes fall within or after the type-ahead pause.
  std::uint64_t now_ = 100000;
  // Created in init and deleted in cleanup, so each test sees only the message boxes it raised
  // itself.
  MessageBoxRecorder* boxes_ = nullptr;

 private Q_SLOTS:
  void init() {
    // The clock source is installed before the window opens, so the window reads the fake clock
    // from its first tick.
    SetTickCountSource([this] { return now_; });
    boxes_ = new MessageBoxRecorder;
    OpenMainWindow();
  }
  void cleanup() {
    // Teardown runs in the reverse order of init. Passing an empty function restores the default
    // tick source for whatever runs next.
    CloseMainWindow();
    delete boxes_;
    SetTickCountSource({});
  }

  // Each row gives the entry text and the pending rows expected after one click on Add. Text is
  // stored exactly as typed, so blanks alone or around words are kept, and only an empty box adds
  // nothing.
  void addAppendsTheEntryText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("empty box adds nothing") << QString() << QStringList();
    QTest::newRow("blanks are an item") << "   " << QStringList{"   "};
    QTest::newRow("Chinese text") << "买牛奶" << QStringList{"买牛奶"};
    QTest::newRow("blanks around are kept") << "  a b  " << QStringList{"  a b  "};
  }
  void addAppendsTheEntryText() {
    QFETCH(QString, typed);
    QFETCH(QStringList, rows);
    Type(typed);
    clickAdd();
    QCOMPARE(Rows(pending()), rows);
    // Adding leaves the entry text in place and raises no message box.
    QCOMPARE(entry()->text(), typed);
    QVERIFY(boxes_->Boxes().isEmpty());
  }

  void addTwiceAppendsTwoCopiesAndKeepsSelection() {
    SetRows(pending(), {"a", "b", "c"});
    ClickRow(pending(), 1);
    entry()->setFocus();
    // Clicking row 1 copies its text into the entry box, so the box is cleared before "new" is
    // typed.
    entry()->clear();
    Type("new");
    clickAdd();
    clickAdd();
    QCOMPARE(Rows(pending()), (QStringList{"a", "b", "c", "new", "new"}));
    // Appending rows leaves the selected index where it was.
    QCOMPARE(pending()->ItemIndex(), 1);
    QCOMPARE(entry()->text(), QStringLiteral("new"));
    // The Add button never takes the focus, so typing goes on in the entry box.
    QCOMPARE(QApplication::focusWidget(), entry());
  }

  void enterAndEscapeInTheEntryBoxAddNothing() {
    Type("item");
    Press(Qt::Key_Return);
    Press(Qt::Key_Enter);
    Press(Qt::Key_Escape);
    Press(Qt::Key_Space);
    QVERIFY(Rows(pending()).isEmpty());
    // None of these keys adds a row or closes the window; only the space is inserted as text,
    // which gives "item ".
    QCOMPARE(entry()->text(), QStringLiteral("item "));
    QVERIFY(Form1->isVisible());
  }

  void completeMovesTheSelectedRowToTheEnd() {
    SetRows(pending(), {"A", "B", "C"});
    SetRows(completed(), {"x", "y"});
    ClickRow(completed(), 0);
    ClickRow(pending(), 1);
    // B (row 1) goes to the end of the completed list. The pending selection is cleared, while the
    // completed list keeps its selection at row 0.
    choose(pending(), 1, texts::kComplete);
    QCOMPARE(Rows(pending()), (QStringList{"A", "C"}));
    QCOMPARE(pending()->ItemIndex(), -1);
    QCOMPARE(Rows(completed()), (QStringList{"x", "y", "B"}));
    QCOMPARE(completed()->ItemIndex(), 0);
    // At once again: no row is selected, so nothing happens.
    choose(pending(), 0, texts::kComplete);
    QCOMPARE(Rows(pending()), (QStringList{"A", "C"}));
    QCOMPARE(Rows(completed()), (QStringList{"x", "y", "B"}));
  }

  void reopenPutsTheItemAtTheEndOfThePendingList() {
    SetRows(pending(), {"A", "B", "C"});
    ClickRow(pending(), 0);
    choose(pending(), 0, texts::kComplete);
    ClickRow(completed(), 0);
    // A was completed first, so it is the only completed row. Reopening it appends it after B and
    // C and leaves the completed list empty with nothing selected.
    choose(completed(), 0, texts::kReopen);
    QCOMPARE(Rows(pending()), (QStringList{"B", "C", "A"}));
    QVERIFY(Rows(completed()).isEmpty());
    QCOMPARE(completed()->ItemIndex(), -1);
    // Picking "A" happened at the first click only; the pending selection is untouched.
    QCOMPARE(pending()->ItemIndex(), -1);
  }

  // The selected row is the second "same" (index 2), so whichever command runs, the first "same"
  // at index 0 stays in the pending list.
  void commandsActOnTheSelectedOneOfEqualRows_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("pendingAfter");
    QTest::addColumn<QStringList>("completedAfter");
    QTest::newRow("complete") << texts::kComplete << QStringList{"same", "other"}
                              << QStringList{"same"};
    QTest::newRow("delete") << texts::kDelete << QStringList{"same", "other"} << QStringList{};
  }
  void commandsActOnTheSelectedOneOfEqualRows() {
    QFETCH(QString, item);
    QFETCH(QStringList, pendingAfter);
    QFETCH(QStringList, completedAfter);
    SetRows(pending(), {"same", "other", "same"});
    ClickRow(pending(), 2);
    choose(pending(), 2, item);
    QCOMPARE(Rows(pending()), pendingAfter);
    QCOMPARE(Rows(completed()), completedAfter);
    QCOMPARE(pending()->ItemIndex(), -1);
  }

  void menuCommandsWithoutSelectionDoNothing_data() {
    QTest::addColumn<bool>("onPending");
    QTest::addColumn<QString>("item");
    QTest::newRow("complete") << true << texts::kComplete;
    QTest::newRow("delete pending") << true << texts::kDelete;
    QTest::newRow("reopen") << false << texts::kReopen;
    QTest::newRow("delete completed") << false << texts::kDelete;
  }
  // Each case right-clicks row 1 of one list while nothing is selected. Both lists must stay as
  // they were, and no message box may appear.
  void menuCommandsWithoutSelectionDoNothing() {
    QFETCH(bool, onPending);
    QFETCH(QString, item);
    SetRows(pending(), {"p1", "p2"});
    SetRows(completed(), {"c1", "c2"});
    choose(onPending ? pending() : completed(), 1, item);
    QCOMPARE(Rows(pending()), (QStringList{"p1", "p2"}));
    QCOMPARE(Rows(completed()), (QStringList{"c1", "c2"}));
    QVERIFY(boxes_->Boxes().isEmpty());
  }

  void rightClickNeverChangesTheSelection() {
    SetRows(pending(), {"a", "b", "c"});
    ClickRow(pending(), 0);
    entry()->setFocus();
    // The right click lands on row 2 while row 0 is selected and the entry box has the focus.
    RightClick(pending()->RowArea()->viewport(), RowCenter(pending(), 2));
    QVERIFY(OpenPopup());
    QCOMPARE(pending()->ItemIndex(), 0);
    ChooseItem(texts::kDelete);
    // The row selected before the menu opened is the one deleted, not the one clicked.
    QCOMPARE(Rows(pending()), (QStringList{"b", "c"}));
    // Neither the right click nor the menu takes the focus from the entry box.
    QCOMPARE(Form1->focusWidget(), entry());
  }

  void popupOpensOverAnyPartOfTheList_data() {
    QTest::addColumn<QString>("part");
    QTest::newRow("a row") << "row";
    QTest::newRow("blank area below the rows") << "blank";
    QTest::newRow("the outer frame") << "frame";
    QTest::newRow("the scroll bar") << "scrollbar";
  }
  void popupOpensOverAnyPartOfTheList() {
    QFETCH(QString, part);
    QStringList many;
    // Forty rows are enough to make the vertical scroll bar appear. The wait is needed because the
    // scroll bar's visibility is checked only after the window has had a chance to update it.
    for (int i = 0; i < 40; ++i) many << QString::number(i);
    SetRows(completed(), many);
    QVERIFY(QTest::qWaitFor([&] { return completed()->RowArea()->verticalScrollBar()->isVisible(); }));
    QWidget* target = completed()->RowArea()->viewport();
    QPoint at = RowCenter(completed(), 1);
    if (part == "blank") {
      // With a single row left, the bottom of the viewport is blank, so a click 5 pixels above its
      // lower edge misses every row.
      SetRows(completed(), {"only"});
      at = QPoint(30, target->height() - 5);
    } else if (part == "frame") {
      target = completed();
      at = QPoint(1, 1);
    } else if (part == "scrollbar") {
      target = completed()->RowArea()->verticalScrollBar();
      at = QPoint(target->width() / 2, target->height() / 2);
    }
    RightClick(target, at);
    QMenu* menu = OpenPopup();
    QVERIFY(menu);
    QCOMPARE(ItemTexts(menu), (QStringList{texts::kReopen, texts::kDelete}));
    // The menu opens at the click point, so a point 2 pixels right of and below it lies inside the
    // menu.
    QVERIFY(menu->geometry().contains(target->mapToGlobal(at) + QPoint(2, 2)));
    // Opening the menu anywhere selects nothing, so the index stays at -1.
    QCOMPARE(completed()->ItemIndex(), -1);
  }

  void popupFromTheKeyboardOpensAtTheTopLeftCorner_data() {
    QTest::addColumn<bool>("menuKey");
    QTest::newRow("menu key") << true;
    QTest::newRow("Shift+F10") << false;
  }
  void popupFromTheKeyboardOpensAtTheTopLeftCorner() {
    QFETCH(bool, menuKey);
    SetRows(pending(), {"a"});
    // Tab moves the focus from the entry box to the pending row area.
    Press(Qt::Key_Tab);
    QWidget* rows = pending()->RowArea();
    QCOMPARE(QApplication::focusWidget(), rows);
    if (menuKey) {
      // The window system turns the menu key into a keyboard context-menu request.
      QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(3, 3), rows->mapToGlobal(QPoint(3, 3)));
      QApplication::sendEvent(rows, &request);
    } else {
      Press(Qt::Key_F10, Qt::ShiftModifier);
    }
    QMenu* menu = OpenPopup();
    QVERIFY(menu);
    QCOMPARE(ItemTexts(menu), (QStringList{texts::kComplete, texts::kDelete}));
    // A menu opened from the keyboard is placed at the top-left corner of the outer list widget,
    // not of its row area.
    QCOMPARE(menu->pos(), pending()->mapToGlobal(QPoint(0, 0)));
  }

  void pickCopiesTheClickedRowIntoTheEntryBox() {
    // The rows include one with surrounding blanks and one that is empty, to show that the text is
    // copied exactly.
    SetRows(pending(), {"  first  ", "", "third"});
    Type("typed");
    ClickRow(pending(), 0);
    QCOMPARE(entry()->text(), QStringLiteral("  first  "));
    // Clicking a row moves the focus to the row area.
    QCOMPARE(QApplication::focusWidget(), pending()->RowArea());
    ClickRow(pending(), 1);
    QCOMPARE(entry()->text(), QString());
    // Double click: no more than a click.
    QTest::mouseDClick(pending()->RowArea()->viewport(), Qt::LeftButton, {}, RowCenter(pending(), 2));
    QCOMPARE(entry()->text(), QStringLiteral("third"));
    QCOMPARE(Rows(pending()), (QStringList{"  first  ", "", "third"}));
  }

  void pickedRowIsNotChangedByEditingAndAdding() {
    SetRows(pending(), {"milk"});
    ClickRow(pending(), 0);
    entry()->setFocus();
    // end(false) moves the cursor to the end without selecting, so " x" is appended to "milk"
    // rather than replacing it.
    entry()->end(false);
    Type(" x");
    clickAdd();
    // The picked row keeps its text; Add appends the edited copy.
    QCOMPARE(Rows(pending()), (QStringList{"milk", "milk x"}));
  }

  void selectingCompletedRowsNeverTouchesTheEntryBox() {
    SetRows(completed(), {"done"});
    Type("keep");
    ClickRow(completed(), 0);
    // After the click the completed row area has the focus, so Home and "d" go to that list. Both
    // land on row 0, "done", and the entry box keeps "keep".
    Press(Qt::Key_Home);
    Type("d");
    QCOMPARE(completed()->ItemIndex(), 0);
    QCOMPARE(entry()->text(), QStringLiteral("keep"));
  }

  void blankAreaClickSelectsNothing() {
    SetRows(pending(), {"a"});
    Type("typed");
    QTest::mouseClick(pending()->RowArea()->viewport(), Qt::LeftButton, {},
                      QPoint(20, pending()->RowArea()->viewport()->height() - 3));
    QCOMPARE(pending()->ItemIndex(), -1);
    QCOMPARE(entry()->text(), QStringLiteral("typed"));
  }

  // Each row gives the starting selection (-1 for none), the key and the expected index in a
  // 30-row list. Left and Right act like Up and Down, and from no selection all three select row
  // 0. Page Up from row 3 stops at row 0.
  void navigationKeysSelectAndPick_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("down from none") << -1 << int(Qt::Key_Down) << 0;
    QTest::newRow("down") << 1 << int(Qt::Key_Down) << 2;
    QTest::newRow("up") << 2 << int(Qt::Key_Up) << 1;
    QTest::newRow("home") << 3 << int(Qt::Key_Home) << 0;
    QTest::newRow("end") << 0 << int(Qt::Key_End) << 29;
    QTest::newRow("page down") << 0 << int(Qt::Key_PageDown) << 8;
    QTest::newRow("page up clamps") << 3 << int(Qt::Key_PageUp) << 0;
    QTest::newRow("left goes up") << 2 << int(Qt::Key_Left) << 1;
    QTest::newRow("right goes down") << 1 << int(Qt::Key_Right) << 2;
    QTest::newRow("right from none") << -1 << int(Qt::Key_Right) << 0;
    QTest::newRow("left from none") << -1 << int(Qt::Key_Left) << 0;
  }
  void navigationKeysSelectAndPick() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    QStringList rows;
    for (int i = 0; i < 30; ++i) rows << QStringLiteral("row %1").arg(i);
    SetRows(pending(), rows);
    pending()->SetItemIndex(start);
    pending()->RowArea()->setFocus();
    Press(Qt::Key(key));
    QCOMPARE(pending()->ItemIndex(), expected);
    // Moving the selection by key also picks the row, copying its text into the entry box.
    QCOMPARE(entry()->text(), rows[expected]);
    // The selected row is brought into view by the list's own navigation.
    QVERIFY(pending()->RowArea()->viewport()->rect().contains(
        pending()->RowArea()->RowRect(expected)));
  }

  // Down on the last row leaves the selection where it is and does not pick again, so the entry
  // box keeps the text set after the click.
  void navigationAtTheEndRaisesNoClick() {
    SetRows(pending(), {"a", "b"});
    ClickRow(pending(), 1);
    entry()->setText("typed");
    pending()->RowArea()->setFocus();
    Press(Qt::Key_Down);
    QCOMPARE(pending()->ItemIndex(), 1);
    QCOMPARE(entry()->text(), QStringLiteral("typed"));
  }

  void typeAheadFindsTheFirstMatchingRow_data() {
    // Besides the "+N" clock steps, "\b" stands for Backspace and anything else is typed.
    QTest::addColumn<QStringList>("keys");  // "+N" advances the clock by N ms
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("entryText");
    // Matching is case-insensitive and chooses the first row the prefix begins. For example, "ap"
    // matches Apple at row 0 before apricot, and "apr" matches only apricot at row 1. A key that
    // matches nothing leaves the last match selected. A 500 ms gap starts a new prefix, but 499 ms
    // does not. Backspacing down to an empty prefix selects row 0.
    QTest::newRow("a p selects Apple") << QStringList{"a", "p"} << 0 << "Apple";
    QTest::newRow("a p r selects apricot") << QStringList{"a", "p", "r"} << 1 << "apricot";
    QTest::newRow("case ignored") << QStringList{"A", "P", "R"} << 1 << "apricot";
    QTest::newRow("no match changes nothing") << QStringList{"z"} << -1 << "typed";
    QTest::newRow("a miss keeps the last match") << QStringList{"a", "p", "x"} << 0 << "Apple";
    QTest::newRow("pause starts a new prefix") << QStringList{"a", "+500", "b"} << 2 << "banana";
    QTest::newRow("just under the pause goes on") << QStringList{"a", "+499", "p", "r"} << 1 << "apricot";
    QTest::newRow("Chinese prefix") << QStringList{"买"} << 3 << "买牛奶";
    QTest::newRow("backspace shortens the prefix")
        << QStringList{"a", "p", "r", "\b"} << 0 << "Apple";
    QTest::newRow("backspace to empty selects row 0") << QStringList{"b", "\b"} << 0 << "Apple";
    QTest::newRow("backspace after a pause selects row 0")
        << QStringList{"b", "+600", "\b"} << 0 << "Apple";
  }
  void typeAheadFindsTheFirstMatchingRow() {
    QFETCH(QStringList, keys);
    QFETCH(int, expected);
    QFETCH(QString, entryText);
    SetRows(pending(), {"Apple", "apricot", "banana", "买牛奶"});
    entry()->setText("typed");
    pending()->RowArea()->setFocus();
    for (const QString& key : keys) {
      if (key.startsWith('+')) {
        // Clock steps change now_ directly, and the list reads it through the tick source set in
        // init.
        now_ += key.mid(1).toULongLong();
      } else if (key == "\b") {
        Press(Qt::Key_Backspace);
      } else {
        Type(key);
      }
    }
    QCOMPARE(pending()->ItemIndex(), expected);
    QCOMPARE(entry()->text(), entryText);
  }

  void typeAheadTakesInputMethodText_data() {
    QTest::addColumn<QString>("locale");
    // "=x" commits x, "~x" composes x, "+N" advances the clock by N ms, "\b" is Backspace.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("entryText");
    // Every case runs under both locales, so the search has to behave the same whatever the C
    // locale's multibyte encoding is.
    for (const char* locale : {"zh_CN.UTF-8", "zh_CN.GB18030"}) {
      auto row = [locale](const char* what) -> QTestData& {
        return QTest::addRow("%s, %s", what, locale) << QString::fromLatin1(locale);
      };
      // Traces: "你好" in one commit or two commits 499 ms apart matches row 2, while a 500 ms gap
      // leaves the prefix "好", which matches row 4. Backspace on "你好" leaves "你", which first
      // matches row 1. Backspace on "好𠀀" removes the whole surrogate pair and leaves "好".
      row("a commit selects the first row it begins") << QStringList{"=你好"} << 2 << "你好";
      row("commits in quick succession make one prefix")
          << QStringList{"=你", "+499", "=好"} << 2 << "你好";
      row("a pause before a commit starts a new prefix")
          << QStringList{"=你", "+500", "=好"} << 4 << "好";
      // Text that is still being composed is not searched at all; only committed text extends the
      // prefix.
      row("text still being composed searches nothing") << QStringList{"~nihao"} << -1 << "typed";
      row("composing, then committing") << QStringList{"~ni", "=你"} << 1 << "你们";
      row("backspace takes one character of a commit")
          << QStringList{"=你好", "\b"} << 1 << "你们";
      row("backspace takes a character beyond the basic plane whole")
          << QStringList{"=好𠀀", "\b"} << 4 << "好";
      row("a character beyond the basic plane") << QStringList{"=𠀀"} << 3 << "𠀀字";
    }
  }
  void typeAheadTakesInputMethodText() {
    QFETCH(QString, locale);
    QFETCH(QStringList, steps);
    QFETCH(int, expected);
    QFETCH(QString, entryText);
    // The current C locale is saved first. If setlocale fails it returns null, the locale stays
    // unchanged and the check ends the test.
    const QByteArray old = setlocale(LC_ALL, nullptr);
    QVERIFY2(setlocale(LC_ALL, locale.toLatin1().constData()), "locale not installed");
    // The code page is reset after every locale change so that it follows the new locale. The
    // scope guard restores both even when a later check returns early.
    ResetAnsiCodePage();
    auto restore = qScopeGuard([&old] {
      setlocale(LC_ALL, old.constData());
      ResetAnsiCodePage();
    });
    SetRows(pending(), {"Apple", "你们", "你好", "𠀀字", "好"});
    entry()->setText("typed");
    pending()->RowArea()->setFocus();
    // Without this attribute the toolkit would not send input method events to the row area, and
    // every commit step would be lost.
    QVERIFY(QApplication::focusWidget()->testAttribute(Qt::WA_InputMethodEnabled));
    for (const QString& step : steps) {
      if (step.startsWith('+'))
        now_ += step.mid(1).toULongLong();
      else if (step == "\b")
        Press(Qt::Key_Backspace);
      else if (step.startsWith('='))
        Commit(step.mid(1));
      else
        Compose(step.mid(1));
    }
    QCOMPARE(pending()->ItemIndex(), expected);
    QCOMPARE(entry()->text(), entryText);
  }

  void theInputMethodWindowOpensAtTheSelectedRow() {
    QStringList rows;
    for (int i = 0; i < 30; ++i) rows << QStringLiteral("row %1").arg(i);
    SetRows(pending(), rows);
    ClickRow(pending(), 3);
    TbsSkinListRowArea* area = pending()->RowArea();
    // Asked as the toolkit asks it for the input method.
    QInputMethodQueryEvent query(Qt::ImCursorRectangle);
    QApplication::sendEvent(area, &query);
    const QRect cursor = query.value(Qt::ImCursorRectangle).toRect();
    // The queried rectangle is in row-area coordinates, while RowRect is relative to the viewport,
    // so the row is shifted by the viewport's offset before the two are compared.
    const QRect row = area->RowRect(3).translated(area->viewport()->pos());
    QVERIFY2(row.contains(cursor.center()), "the cursor rectangle is not on the selected row");
  }

  void typeAheadRepeatsTheClickOnTheSameRow() {
    SetRows(pending(), {"Apple", "apricot"});
    pending()->RowArea()->setFocus();
    Type("a");
    QCOMPARE(entry()->text(), QStringLiteral("Apple"));
    entry()->setText("changed");
    // The pause makes the second "a" start a new prefix instead of forming "aa", so it selects
    // Apple again. Matching the already selected row still picks it and overwrites "changed".
    now_ += 1000;
    Type("a");
    QCOMPARE(entry()->text(), QStringLiteral("Apple"));
  }

  void backspaceInAnEmptyListDoesNothing() {
    pending()->RowArea()->setFocus();
    // After the pause, Backspace would start from an empty prefix; with no rows there is nothing
    // to select and no error box.
    now_ += 1000;
    Press(Qt::Key_Backspace);
    QCOMPARE(pending()->ItemIndex(), -1);
    QVERIFY(boxes_->Boxes().isEmpty());
  }

  void aFullListReportsAndKeepsTheLists_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("add") << "add";
    QTest::newRow("complete") << "complete";
  }
  void aFullListReportsAndKeepsTheLists() {
    QFETCH(QString, command);
    SetRows(pending(), {"a", "b"});
    SetRows(completed(), {"c"});
    // The limits equal the current row counts, so adding to the pending list or moving a row into
    // the completed list goes one row over the limit.
    pending()->Items().SetMaxCount(2);
    completed()->Items().SetMaxCount(1);
    if (command == "add") {
      Type("new");
      clickAdd();
    } else {
      ClickRow(pending(), 0);
      choose(pending(), 0, texts::kComplete);
    }
    // The overflow is reported once, in a critical box with only an OK button.
    QCOMPARE(boxes_->Texts(), QStringList{"Unable to insert a line."});
    QCOMPARE(boxes_->Boxes().first().caption, QStringLiteral("Brenvik"));
    QCOMPARE(boxes_->Boxes().first().icon, QMessageBox::Critical);
    QCOMPARE(boxes_->Boxes().first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // A failed complete leaves the row in the pending list as well, so neither list changes.
    QCOMPARE(Rows(pending()), (QStringList{"a", "b"}));
    QCOMPARE(Rows(completed()), QStringList{"c"});
    // The lists stay usable.
    pending()->Items().SetMaxCount(10);
    entry()->setText("later");
    clickAdd();
    QCOMPARE(Rows(pending()).last(), QStringLiteral("later"));
  }

  void rowsAreBytesKeptExactly() {
    // Bytes that are not UTF-8 survive a move between the lists untouched.
    pending()->Items().Add(std::string("\xff\xfe raw \x80", 9));
    ClickRow(pending(), 0);
    choose(pending(), 0, texts::kComplete);
    QCOMPARE(std::string(completed()->Items()[0]), std::string("\xff\xfe raw \x80", 9));
  }

  // Rows deleted in numbers leave their bytes to be given back; the list does that on its own
  // while the window waits for the user, a step at a time.
  void deletedRowsBytesAreGivenBackWhileIdle() {
    std::string text;
    // Rows are separated by CRLF, which gives 300000 rows numbered from 0.
    for (int i = 0; i < 300000; ++i) text += "row number " + std::to_string(i) + "\r\n";
    TStrings& rows = pending()->Items();
    rows.SetText(text);
    std::vector<int> half;
    for (int i = 0; i < rows.Count(); i += 2) half.push_back(i);
    // Deleting every even index leaves the 150000 odd rows, so row i now holds "row number 2i+1".
    rows.DeleteRows(half);
    QVERIFY(rows.CompactionPending());
    // Compaction runs while the window is idle, so QTRY_VERIFY keeps the event loop running until
    // the pending flag clears or its timeout expires.
    QTRY_VERIFY(!rows.CompactionPending());
    QVERIFY(rows.DeadBytes() < (1 << 20));
    QCOMPARE(std::string(rows[0]), std::string("row number 1"));
    // Index 149999 maps to 2 × 149999 + 1 = 299999, which checks that compaction kept both the row
    // order and the row contents.
    QCOMPARE(std::string(rows[149999]), std::string("row number 299999"));
  }

  void longRowsComeBackWhole() {
    // A 100000-character row checks that neither the pick nor Add shortens long text.
    const QString longRow(100000, QLatin1Char('x'));
    SetRows(pending(), {longRow});
    ClickRow(pending(), 0);
    QCOMPARE(entry()->text().size(), longRow.size());
    clickAdd();
    QCOMPARE(Rows(pending()).last(), longRow);
  }
};

BRENVIK_GUI_TEST_MAIN(ListCommandsTest)
#include "tst_listcommands.moc"
