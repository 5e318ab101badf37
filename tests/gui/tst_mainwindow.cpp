// The main window as a whole: its layout, focus, accessibility, the close paths and the
// failure boundary, driven through real events.
#include <QAccessible>
#include <QApplication>
#include <QScreen>
#include <QScrollBar>

#include "harness.h"
#include "texts.h"
#include "platform/system/sysutils.h"

namespace {

// A form that records whether its reference was set before its construction began.
class ProbeForm : public TForm {
 public:
  // CreateForm stores the new form here; the constructor compares this pointer against its own
  // address.
  static inline ProbeForm* reference = nullptr;
  // Set inside the constructor body, so true means CreateForm assigned the reference before
  // construction ran.
  static inline bool seenBeforeConstruction = false;
  // When set, the constructor throws after recording seenBeforeConstruction, so the failing case
  // still reports the ordering.
  static inline bool fail = false;
  explicit ProbeForm(QWidget* parent) : TForm(parent) {
    seenBeforeConstruction = static_cast<void*>(reference) == static_cast<void*>(this);
    if (fail) throw Exception("construction failed");
  }
};

}  // namespace

// Each test starts from init with a fresh message box recorder, an open main window and a counting
// wrapper around its close query; cleanup closes the window only if Form1 is still set.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  MessageBoxRecorder* boxes_ = nullptr;
  // Counts every call through the wrapper, including calls that then throw; init resets it to 0.
  int closeQueries_ = 0;
  // When true, the wrapper throws before the window's own handler runs, so nothing is saved and
  // the close is refused.
  bool failCloseQuery_ = false;

  // Counts close queries and can make them fail, around the window's own handler.
  void watchCloseQueries() {
    // The handler is copied by value into the lambda, so the wrapper calls the window's own
    // handler rather than itself.
    auto original = Form1->OnCloseQuery;
    Form1->OnCloseQuery = [this, original](TObject* sender, bool& canClose) {
      ++closeQueries_;
      // The text has no final full stop; the box adds one, which is why the expected text in
      // aFailedCloseQueryKeepsTheWindowOpen ends in ". Access denied."
      if (failCloseQuery_) throw EFCreateError("Cannot create file \"/x/daiban.txt\". Access denied");
      original(sender, canClose);
    };
  }

 private Q_SLOTS:
  void init() {
    boxes_ = new MessageBoxRecorder;
    closeQueries_ = 0;
    failCloseQuery_ = false;
    // The window must exist before watchCloseQueries, which reads and replaces Form1's
    // OnCloseQuery.
    OpenMainWindow();
    watchCloseQueries();
  }
  void cleanup() {
    if (Form1) CloseMainWindow();
    delete boxes_;
  }

  void windowIsPlacedAndSizedAsDesigned() {
    // The client area sits 7 pixels in from each side and 27 from the top: 7 + 610 + 7 = 624 wide
    // and 27 + 512 + 7 = 546 high.
    QCOMPARE(Form1->frameGeometry(), QRect(192, 107, 624, 546));
    QCOMPARE(Form1->ClientArea()->geometry(), QRect(7, 27, 610, 512));
    // The toolkit's window title and the form's Caption are checked separately: the title is
    // fixed, and the Caption comes from texts.
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Brenvik"));
    QCOMPARE(Form1->Caption(), texts::kCaption);
    QVERIFY(Form1->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(Form1->windowState(), Qt::WindowNoState);
  }

  void controlsHaveTheirDesignedPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    // A left edge of -1 is expected exactly: the label starts one pixel outside the client area.
    QTest::newRow("pending caption") << "bsSkinButtonLabel1" << QRect(-1, 26, 81, 17) << texts::kPendingLabel;
    QTest::newRow("completed caption") << "bsSkinButtonLabel2" << QRect(10, 256, 79, 17) << texts::kCompletedLabel;
    // The stored skin sets the heights of these two; their left, top and width stay.
    QTest::newRow("entry box") << "bsSkinEdit1" << QRect(80, 24, 417, 19) << "";
    QTest::newRow("Add button") << "bsSkinXFormButton1" << QRect(515, 22, 75, 21) << texts::kAdd;
    QTest::newRow("pending list") << "bsSkinListBox1" << QRect(16, 56, 577, 193) << "";
    QTest::newRow("completed list") << "bsSkinListBox2" << QRect(16, 280, 577, 177) << "";
  }
  void controlsHaveTheirDesignedPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    // Positions are relative to the client area, so each control is looked up among its children.
    auto* widget = Form1->ClientArea()->findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    // Captions are compared only for widgets that cast to one of these two types; for the other
    // rows the caption column is not read.
    if (auto* label = qobject_cast<TbsSkinStdLabel*>(widget)) QCOMPARE(label->Caption(), caption);
    if (auto* button = qobject_cast<TbsSkinXFormButton*>(widget)) QCOMPARE(button->Caption(), caption);
  }

  void linkShowsItsWholeCaption() {
    TbsSkinLinkLabel* link = Form1->bsSkinLinkLabel1;
    QCOMPARE(link->Caption(), QStringLiteral("点击访问作者(Tamsel)的博客   20100314"));
    QCOMPARE(link->pos(), QPoint(184, 472));
    QCOMPARE(link->height(), 14);
    // The width must hold the whole caption in the current font, and must also be at least the 197
    // pixels it was designed with.
    QVERIFY(link->width() >= 197);
    QVERIFY(link->width() >= QFontMetrics(link->font()).horizontalAdvance(link->Caption()));
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
  }

  void menusHoldTheirItemsInOrder() {
    QCOMPARE(Form1->bsSkinListBox1->PopupMenu(), Form1->bsSkinPopupMenu1);
    QCOMPARE(Form1->bsSkinListBox2->PopupMenu(), Form1->bsSkinPopupMenu2);
    // The order of the items in each menu matters; the names are not in menu order: N1 comes
    // before N3, and N2 before N4.
    QCOMPARE(Form1->bsSkinPopupMenu1->Items(), (std::vector<TMenuItem*>{Form1->N1, Form1->N3}));
    QCOMPARE(Form1->bsSkinPopupMenu2->Items(), (std::vector<TMenuItem*>{Form1->N2, Form1->N4}));
    QCOMPARE(Form1->N1->Caption(), texts::kComplete);
    QCOMPARE(Form1->N2->Caption(), texts::kReopen);
    QCOMPARE(Form1->N3->Caption(), texts::kDelete);
    QCOMPARE(Form1->N4->Caption(), texts::kDelete);
  }

  // A menu is a pop-up of the main window, so that a Wayland compositor places it over the
  // window instead of showing a window of its own; it opens where it was asked for and a click
  // elsewhere closes it.
  void everyMenuIsAPopupOfTheMainWindow_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("right press on the caption") << "caption";
    QTest::newRow("system menu button") << "system button";
    QTest::newRow("right click on the pending list") << "pending";
    QTest::newRow("right click on the completed list") << "completed";
    QTest::newRow("menu key in the pending list") << "pending key";
    QTest::newRow("right click on the entry box") << "entry";
    QTest::newRow("menu key in the entry box") << "entry key";
  }
  void everyMenuIsAPopupOfTheMainWindow() {
    QFETCH(QString, how);
    // Only the "completed" case uses the second list; every other case, including the entry cases,
    // takes the pending list.
    TbsSkinListBox* list = how == "completed" ? Form1->bsSkinListBox2 : Form1->bsSkinListBox1;
    TbsSkinEdit* entry = Form1->bsSkinEdit1;
    QPoint expected;
    if (how == "caption") {
      // The point (150, 12) lies above the client area, which starts 27 pixels down, so the press
      // lands on the caption.
      QTest::mousePress(Form1, Qt::RightButton, {}, QPoint(150, 12));
      expected = Form1->mapToGlobal(QPoint(150, 12));
    } else if (how == "system button") {
      QWidget* button = Form1->bsBusinessSkinForm1->CaptionButton(TbsSkinCaptionButton::SystemMenu);
      QTest::mouseClick(button, Qt::LeftButton);
      // The system menu is expected just under the button's bottom-left corner.
      expected = button->mapToGlobal(QPoint(0, button->height()));
    } else if (how == "pending" || how == "completed") {
      RightClick(list->RowArea()->viewport(), QPoint(40, 30));
      expected = list->RowArea()->viewport()->mapToGlobal(QPoint(40, 30));
    } else if (how == "pending key") {
      list->RowArea()->setFocus();
      Press(Qt::Key_F10, Qt::ShiftModifier);
      // From the keyboard, the menu is expected at the list's top-left corner, not at a row.
      expected = list->mapToGlobal(QPoint(0, 0));
    } else if (how == "entry") {
      RightClick(entry, QPoint(30, 6));
      expected = entry->mapToGlobal(QPoint(30, 6));
    } else {
      // No focus is set here: init leaves the focus in the entry box, so Shift+F10 goes to it.
      Press(Qt::Key_F10, Qt::ShiftModifier);
      expected = entry->mapToGlobal(entry->rect().center());
    }
    QMenu* menu = OpenPopup();
    QVERIFY(menu);
    QVERIFY(menu->windowHandle());
    QCOMPARE(menu->windowHandle()->type(), Qt::Popup);
    // The menu must be a popup whose transient parent is the main window's own window.
    QCOMPARE(menu->windowHandle()->transientParent(), Form1->windowHandle());
    QCOMPARE(menu->pos(), expected);
    const QPointer<QMenu> open(menu);
    // A click at (300, 520) lands on the window, away from every menu position tested above.
    QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {}, QPoint(300, 520));
    // A QPointer is used because closing may delete the menu; either a deleted menu or a hidden
    // one passes.
    QTRY_VERIFY(!open || !open->isVisible());
    QCOMPARE(OpenPopup(), nullptr);
  }

  // A right click soon after a menu closed is, to the toolkit, the second half of a double click,
  // which it hands to the menu that the press just opened: that menu stays open all the same.
  void aQuickSecondRightClickKeepsItsMenuOpen_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("entry box") << "entry";
    QTest::newRow("pending list") << "pending";
  }
  void aQuickSecondRightClickKeepsItsMenuOpen() {
    QFETCH(QString, where);
    // The list needs a row, so that the click in the pending case lands on an item.
    Form1->bsSkinListBox1->Items().Add("a");
    Type("abc");
    QWidget* target =
        where == "entry" ? static_cast<QWidget*>(Form1->bsSkinEdit1) : Form1->bsSkinListBox1;
    // Clicks go to the window handle, so the point is mapped into the form's coordinates.
    const QPoint at = target->mapTo(Form1, QPoint(20, 8));
    QWindow* window = Form1->windowHandle();
    QTest::mouseClick(window, Qt::RightButton, {}, at);
    QMenu* first = OpenPopup();
    QVERIFY(first);
    QTest::keyClick(first, Qt::Key_Escape);
    // The first menu must be fully gone before the second click, or the second click would only
    // close it.
    QTRY_COMPARE(OpenPopup(), nullptr);
    // Qt Test keeps clicks apart by more than the double-click time; a quick user does not.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    QTest::mouseClick(window, Qt::RightButton, {}, at);
    QMenu* second = OpenPopup();
    QVERIFY(second);
    QVERIFY(second->isVisible());
    // A close the second click set off would be one of the events it posted.
    DeliverPostedEvents();
    QCOMPARE(OpenPopup(), second);
    // Closes the second menu so that it does not outlive the test.
    CloseOpenPopups();
  }

  void typingGoesStraightIntoTheEntryBox() {
    // At startup the focus is in the entry box, before any key is pressed.
    QCOMPARE(QApplication::focusWidget(), Form1->bsSkinEdit1);
    Type("abc");
    QCOMPARE(Form1->bsSkinEdit1->text(), QStringLiteral("abc"));
  }

  void tabOrderSkipsTheAddButton() {
    QWidget* entry = Form1->bsSkinEdit1;
    QWidget* pending = Form1->bsSkinListBox1->RowArea();
    QWidget* completed = Form1->bsSkinListBox2->RowArea();
    // Starting in the entry box, Tab cycles through three stops, pending rows, completed rows and
    // entry, and never reaches Add.
    const QList<QWidget*> forward{pending, completed, entry, pending};
    for (QWidget* next : forward) {
      Press(Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    // Starting from the pending rows, where the forward loop ended, Shift+Tab walks the same cycle
    // in reverse.
    const QList<QWidget*> backward{entry, completed, pending, entry};
    for (QWidget* next : backward) {
      Press(Qt::Key_Backtab, Qt::ShiftModifier);
      QCOMPARE(QApplication::focusWidget(), next);
    }
  }

  void addButtonNeverTakesTheFocus() {
    TbsSkinXFormButton* add = Form1->bsSkinXFormButton1;
    QCOMPARE(add->focusPolicy(), Qt::NoFocus);
    Form1->bsSkinListBox1->RowArea()->setFocus();
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), Form1->bsSkinListBox1->RowArea());
    // Space and Enter reach the focused control, never the button.
    Form1->bsSkinEdit1->setFocus();
    Type("x");
    Press(Qt::Key_Space);
    Press(Qt::Key_Return);
    // Neither key added "x" as a row, so neither key reached the button.
    QVERIFY(Rows(Form1->bsSkinListBox1).isEmpty());
  }

  void captionLabelClicksChangeNothing() {
    Form1->bsSkinListBox1->Items().Add("a");
    Type("typed");
    QTest::mouseClick(Form1->bsSkinButtonLabel1, Qt::LeftButton);
    QTest::mouseClick(Form1->bsSkinButtonLabel2, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), Form1->bsSkinEdit1);
    QCOMPARE(Form1->bsSkinEdit1->text(), QStringLiteral("typed"));
    QCOMPARE(Rows(Form1->bsSkinListBox1), QStringList{"a"});
    // Index -1 means no row was selected by the label clicks.
    QCOMPARE(Form1->bsSkinListBox1->ItemIndex(), -1);
  }

  void noScrollBarsOnTheWindow() {
    // Walks up the parents of each scroll bar; a bar with no list box among its ancestors fails
    // the test.
    for (QScrollBar* bar : Form1->findChildren<QScrollBar*>()) {
      QWidget* owner = bar->parentWidget();
      while (owner && !qobject_cast<TbsSkinListBox*>(owner)) owner = owner->parentWidget();
      QVERIFY2(owner, "a scroll bar outside the lists");
    }
  }

  void everyControlHasARoleAndAName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("accessibleName");
    QTest::newRow("pending caption") << "bsSkinButtonLabel1" << int(QAccessible::StaticText) << texts::kPendingLabel;
    QTest::newRow("completed caption") << "bsSkinButtonLabel2" << int(QAccessible::StaticText) << texts::kCompletedLabel;
    QTest::newRow("link") << "bsSkinLinkLabel1" << int(QAccessible::Link)
                          << "点击访问作者(Tamsel)的博客   20100314";
    QTest::newRow("entry box") << "bsSkinEdit1" << int(QAccessible::EditableText) << "新事项";
    QTest::newRow("Add button") << "bsSkinXFormButton1" << int(QAccessible::Button) << texts::kAdd;
    QTest::newRow("pending list") << "bsSkinListBox1" << int(QAccessible::Grouping) << texts::kPendingLabel;
    QTest::newRow("pending rows") << "bsSkinListBox1/rowArea" << int(QAccessible::List) << texts::kPendingLabel;
    QTest::newRow("completed rows") << "bsSkinListBox2/rowArea" << int(QAccessible::List) << texts::kCompletedLabel;
    QTest::newRow("close button") << "Close" << int(QAccessible::Button) << "Close";
  }
  void everyControlHasARoleAndAName() {
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, accessibleName);
    QWidget* widget = Form1;
    // A slash-separated name is followed one findChild per part, so "bsSkinListBox1/rowArea" finds
    // the row area inside the list.
    for (const QString& part : name.split('/')) widget = widget->findChild<QWidget*>(part);
    QVERIFY(widget);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    // The role is stored as an int in the data table, so both sides are compared as int.
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), accessibleName);
  }

  void listRowsAreReadableByAssistiveTechnology() {
    SetRows(Form1->bsSkinListBox1, {"买牛奶", "call"});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(Form1->bsSkinListBox1->RowArea());
    // At least two children are required, and only the first row's name is compared.
    QVERIFY(list && list->childCount() >= 2);
    QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("买牛奶"));
  }

  void closePathsRunTheCloseQueryOnceAndTerminate_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("close button") << "button";
    QTest::newRow("Alt+F4") << "altf4";
    QTest::newRow("system menu") << "menu";
    QTest::newRow("window manager") << "wm";
  }
  void closePathsRunTheCloseQueryOnceAndTerminate() {
    QFETCH(QString, path);
    if (path == "button") {
      QTest::mouseClick(Form1->bsBusinessSkinForm1->CaptionButton(TbsSkinCaptionButton::Close),
                        Qt::LeftButton);
    } else if (path == "altf4") {
      Press(Qt::Key_F4, Qt::AltModifier);
    } else if (path == "menu") {
      QTest::mouseClick(Form1->bsBusinessSkinForm1->CaptionButton(TbsSkinCaptionButton::SystemMenu),
                        Qt::LeftButton);
      ChooseItem("Close");
    } else {
      Form1->close();  // what a window manager's close request or the taskbar's Close leads to
    }
    // Every close path must run the query exactly once, end the program, hide the window and show
    // no box.
    QCOMPARE(closeQueries_, 1);
    QVERIFY(Application->Terminated());
    QVERIFY(!Form1->isVisible());
    QVERIFY(boxes_->Boxes().isEmpty());
  }

  void aFailedCloseQueryKeepsTheWindowOpen() {
    Form1->bsSkinListBox1->Items().Add("keep me");
    failCloseQuery_ = true;
    Press(Qt::Key_F4, Qt::AltModifier);
    // The thrown text gets a full stop added when it is shown, as in the data table of
    // aFailingHandlerIsShownAndTheProgramGoesOn.
    QCOMPARE(boxes_->Texts(), QStringList{"Cannot create file \"/x/daiban.txt\". Access denied."});
    QVERIFY(Form1->isVisible());
    QVERIFY(!Application->Terminated());
    QCOMPARE(Rows(Form1->bsSkinListBox1), QStringList{"keep me"});
    // Once the cause is gone, closing again closes.
    failCloseQuery_ = false;
    Press(Qt::Key_F4, Qt::AltModifier);
    // Two queries: the refused one and the one that closed.
    QCOMPARE(closeQueries_, 2);
    QVERIFY(Application->Terminated());
  }

  void endOfSessionAsksOnceAndSavesNothingAfterwards() {
    // Only asks: the query runs and approves, yet the window stays shown.
    QVERIFY(Application->QueryEndSession());
    QCOMPARE(closeQueries_, 1);
    QVERIFY(Form1->isVisible());
    // The session ends: the toolkit's quit must not run a second close query.
    QEvent quit(QEvent::Quit);
    // sendEvent delivers the quit at once, so the count is settled on the next line.
    QCoreApplication::sendEvent(qApp, &quit);
    QCOMPARE(closeQueries_, 1);
  }

  void endOfSessionIsRefusedWhenTheCloseQueryFails() {
    failCloseQuery_ = true;
    QVERIFY(!Application->QueryEndSession());
    // The failing query's exception is shown in one box, and the end of the session is refused.
    QCOMPARE(boxes_->Boxes().size(), 1);
    QVERIFY(Form1->isVisible());
    // The session goes on; the next close asks again.
    failCloseQuery_ = false;
    Form1->close();
    QCOMPARE(closeQueries_, 2);
    QVERIFY(Application->Terminated());
  }

  void aFailingHandlerIsShownAndTheProgramGoesOn_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // A full stop is appended unless the text is empty or ends in "." or a blank; "拒绝访问。" still
    // becomes "拒绝访问。." because only the ASCII full stop counts.
    QTest::newRow("plain") << "Stream write error" << "Stream write error.";
    QTest::newRow("ends in a full stop") << "Done." << "Done.";
    QTest::newRow("ends in a blank") << "Trailing " << "Trailing ";
    QTest::newRow("ends in a Chinese character") << "拒绝访问" << "拒绝访问.";
    QTest::newRow("ends in an ideographic full stop") << "拒绝访问。" << "拒绝访问。.";
    QTest::newRow("empty") << "" << "";
  }
  void aFailingHandlerIsShownAndTheProgramGoesOn() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The Add button's handler is replaced by one that throws; the message is captured by value.
    Form1->bsSkinXFormButton1->OnClick = [message](TObject*) {
      throw Exception(message.toStdString());
    };
    QTest::mouseClick(Form1->bsSkinXFormButton1, Qt::LeftButton);
    QCOMPARE(boxes_->Texts(), QStringList{shown});
    // The box uses the program's name as its caption and the critical icon.
    QCOMPARE(boxes_->Boxes().first().caption, QStringLiteral("Brenvik"));
    QCOMPARE(boxes_->Boxes().first().icon, QMessageBox::Critical);
    QVERIFY(Form1->isVisible());
    // Other handlers still run.
    SetRows(Form1->bsSkinListBox1, {"a"});
    // Clicking row 0 copies its text "a" into the entry box, which shows that handlers still run
    // after the failure.
    ClickRow(Form1->bsSkinListBox1, 0);
    QCOMPARE(Form1->bsSkinEdit1->text(), QStringLiteral("a"));
  }

  void theFormIsReachableBeforeItsConstructionAndClearedOnFailure() {
    ProbeForm::fail = false;
    // A successful creation must have assigned the reference before the constructor body checked
    // it.
    Application->CreateForm(ProbeForm::reference);
    QVERIFY(ProbeForm::seenBeforeConstruction);
    QVERIFY(ProbeForm::reference);
    // Deleted here so the form does not outlive the test; the next CreateForm assigns the
    // reference again.
    delete ProbeForm::reference;

    ProbeForm::fail = true;
    bool thrown = false;
    try {
      // The constructor's exception leaves CreateForm with its message unchanged, and the
      // reference is set back to null.
      Application->CreateForm(ProbeForm::reference);
    } catch (const Exception& e) {
      thrown = e.Message() == "construction failed";
    }
    QVERIFY(thrown);
    QVERIFY(ProbeForm::seenBeforeConstruction);
    QCOMPARE(ProbeForm::reference, nullptr);
  }

  void theMainFormIsTheFirstCreated() {
    // Form1 was created first, in init, and a later CreateForm does not replace it as the main
    // form.
    QCOMPARE(Application->MainForm(), Form1);
    ProbeForm::fail = false;
    Application->CreateForm(ProbeForm::reference);
    QCOMPARE(Application->MainForm(), Form1);
    // Closing another form does not end the program.
    ProbeForm::reference->close();
    QVERIFY(!Application->Terminated());
    delete ProbeForm::reference;
  }
};

BRENVIK_GUI_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
