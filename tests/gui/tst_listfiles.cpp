// The list files as the window reads them at creation and writes them at every close query.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <csignal>

#include "harness.h"
#include "texts.h"

class ListFilesWindowTest : public QObject {
  Q_OBJECT

 private:
  MessageBoxRecorder* boxes_ = nullptr;
  QString path(const QString& name) { return QDir::current().absoluteFilePath(name); }

  // Types the text into the entry box and clicks Add, as a user does.
  void addThroughTheWindow(const QString& text) {
    Form1->bsSkinEdit1->setFocus();
    Form1->bsSkinEdit1->clear();
    Type(text);
    QTest::mouseClick(Form1->bsSkinXFormButton1, Qt::LeftButton);
  }

 private Q_SLOTS:
  void init() { boxes_ = new MessageBoxRecorder; }
  void cleanup() {
    if (Form1) CloseMainWindow();
    delete boxes_;
  }

  void creationLoadsBothListsWithNothingSelected() {
    EnterNewDirectory();
    WriteFile("daiban.txt", "买牛奶\r\ncall mum\n\nlast");
    WriteFile("wancheng.txt", "done\r\n");
    OpenMainWindow(StartIn::CurrentDirectory);
    QCOMPARE(Rows(Form1->bsSkinListBox1), (QStringList{"买牛奶", "call mum", "", "last"}));
    QCOMPARE(Rows(Form1->bsSkinListBox2), QStringList{"done"});
    QCOMPARE(Form1->bsSkinListBox1->ItemIndex(), -1);
    QCOMPARE(Form1->bsSkinListBox2->ItemIndex(), -1);
    QVERIFY(boxes_->Boxes().isEmpty());
  }

  void aFirstStartShowsTheOpenFailureBeforeTheWindow() {
    EnterNewDirectory();
    bool visibleDuringBox = true;
    SetMessageBoxHook([&](const TMessageBoxRequest&) { visibleDuringBox = Form1->isVisible(); });
    OpenMainWindow(StartIn::CurrentDirectory);
    delete boxes_;
    boxes_ = new MessageBoxRecorder;
    QVERIFY(!visibleDuringBox);
    QVERIFY(Form1->isVisible());
    QVERIFY(Rows(Form1->bsSkinListBox1).isEmpty());
    Form1->close();
    QVERIFY(Application->Terminated());
    QCOMPARE(ReadFile("daiban.txt"), QByteArray());
    QCOMPARE(ReadFile("wancheng.txt"), QByteArray());
  }

  // The session may end while the first start's box waits for the user: the program ends there,
  // its window never shown, and no list file is made.
  void anEndingSignalWhileTheStartBoxIsOpenEndsTheProgram() {
    EnterNewDirectory();
    SetMessageBoxHook([](const TMessageBoxRequest&) {
      raise(SIGTERM);
      QTRY_VERIFY(Application->Terminated());
    });
    Application->CreateForm(Form1);
    QVERIFY(Application->Terminated());
    QVERIFY(!Form1->isVisible());
    Application->Run();
    QVERIFY(!Form1->isVisible());
    QVERIFY(!QFile::exists("daiban.txt"));
    QVERIFY(!QFile::exists("wancheng.txt"));
  }

  void aFirstStartShowsOneBoxWithTheFullPath() {
    EnterNewDirectory();
    OpenMainWindow(StartIn::CurrentDirectory);
    QCOMPARE(boxes_->Texts(),
             QStringList{"Cannot open file \"" + path("daiban.txt") + "\". No such file or directory."});
  }

  void theCompletedListLoadsWhenThePendingListCannot() {
    EnterNewDirectory();
    QDir().mkdir("daiban.txt");
    WriteFile("wancheng.txt", "done\r\n");
    OpenMainWindow(StartIn::CurrentDirectory);
    QCOMPARE(boxes_->Texts(), QStringList{"Cannot open file \"" + path("daiban.txt") + "\". Is a directory."});
    QCOMPARE(Rows(Form1->bsSkinListBox2), QStringList{"done"});
  }

  void eachFailureAtCreationGetsItsBoxInOrder() {
    EnterNewDirectory();
    QDir().mkdir("daiban.txt");
    QDir().mkdir("wancheng.txt");
    OpenMainWindow(StartIn::CurrentDirectory);
    QCOMPARE(boxes_->Texts(),
             (QStringList{"Cannot open file \"" + path("daiban.txt") + "\". Is a directory.",
                          "Cannot open file \"" + path("wancheng.txt") + "\". Is a directory."}));
    QVERIFY(Form1->isVisible());
  }

  void closingWritesBothListsAsTheyAreNow() {
    OpenMainWindow();
    SetRows(Form1->bsSkinListBox1, {"a", " b ", "买"});
    ClickRow(Form1->bsSkinListBox1, 1);
    RightClick(Form1->bsSkinListBox1->RowArea()->viewport(), RowCenter(Form1->bsSkinListBox1, 1));
    ChooseItem(texts::kComplete);
    Press(Qt::Key_F4, Qt::AltModifier);
    QVERIFY(Application->Terminated());
    QCOMPARE(ReadFile("daiban.txt"), QByteArray("a\r\n买\r\n"));
    QCOMPARE(ReadFile("wancheng.txt"), QByteArray(" b \r\n"));
    QVERIFY(boxes_->Boxes().isEmpty());
  }

  void aFailedPendingSaveWritesNothingAndKeepsTheWindowOpen() {
    OpenMainWindow();
    SetRows(Form1->bsSkinListBox1, {"p"});
    SetRows(Form1->bsSkinListBox2, {"c"});
    QFile::setPermissions("daiban.txt", QFile::ReadOwner);
    Form1->close();
    QCOMPARE(boxes_->Texts(),
             QStringList{"Cannot create file \"" + path("daiban.txt") + "\". Permission denied."});
    QVERIFY(Form1->isVisible());
    QVERIFY(!Application->Terminated());
    QCOMPARE(ReadFile("wancheng.txt"), QByteArray());
    QCOMPARE(Rows(Form1->bsSkinListBox1), QStringList{"p"});
    // Writable again: the next close saves both and ends the program.
    QFile::setPermissions("daiban.txt", QFile::ReadOwner | QFile::WriteOwner);
    Form1->close();
    QVERIFY(Application->Terminated());
    QCOMPARE(ReadFile("daiban.txt"), QByteArray("p\r\n"));
    QCOMPARE(ReadFile("wancheng.txt"), QByteArray("c\r\n"));
  }

  // Both lists are written as one change: when the completed list cannot be saved, the pending
  // list's file is not written either, and both lists stay as they were.
  void aFailedCompletedSaveWritesNeitherFile() {
    OpenMainWindow();
    SetRows(Form1->bsSkinListBox1, {"p"});
    QFile::remove("wancheng.txt");
    QDir().mkdir("wancheng.txt");
    Form1->close();
    QCOMPARE(boxes_->Texts(),
             QStringList{"Cannot create file \"" + path("wancheng.txt") + "\". Is a directory."});
    QVERIFY(Form1->isVisible());
    QCOMPARE(ReadFile("daiban.txt"), QByteArray());
    QCOMPARE(Rows(Form1->bsSkinListBox1), QStringList{"p"});
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"daiban.txt", "wancheng.txt"}));
  }

  void theEndOfTheSessionSavesOnce() {
    OpenMainWindow();
    SetRows(Form1->bsSkinListBox1, {"before"});
    QVERIFY(Application->QueryEndSession());
    QCOMPARE(ReadFile("daiban.txt"), QByteArray("before\r\n"));
    // Changes after the answer are not saved by the session's end.
    Form1->bsSkinListBox1->Items().Add("after");
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    QCOMPARE(ReadFile("daiban.txt"), QByteArray("before\r\n"));
  }

  // What the session's end, a closed terminal and Ctrl+C send: each runs the close query as the
  // session's end does, and the program ends once both lists are written.
  void anEndingSignalSavesBothListsAndEnds_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
  }
  void anEndingSignalSavesBothListsAndEnds() {
    QFETCH(int, signal);
    OpenMainWindow();
    addThroughTheWindow("买牛奶 milk");
    Form1->bsSkinListBox2->Items().Add("done");
    raise(signal);
    QTRY_VERIFY(Application->Terminated());
    QCOMPARE(ReadFile("daiban.txt"), QByteArray("买牛奶 milk\r\n"));
    QCOMPARE(ReadFile("wancheng.txt"), QByteArray("done\r\n"));
    QVERIFY(boxes_->Boxes().isEmpty());
  }

  // A failed save at a signal keeps the program as a failed log-off does; signals that come
  // while that query and its box run start nothing more.
  void aSignalDuringAFailingQueryStartsNothingMore() {
    OpenMainWindow();
    addThroughTheWindow("keep");
    QFile::setPermissions("daiban.txt", QFile::ReadOwner);
    int queries = 0;
    auto original = Form1->OnCloseQuery;
    Form1->OnCloseQuery = [&](TObject* sender, bool& canClose) {
      ++queries;
      raise(SIGTERM);
      raise(SIGHUP);
      // The signals' notifier runs here, inside the query, and must start nothing.
      LetReadySocketsRun();
      original(sender, canClose);
    };
    SetMessageBoxHook([&](const TMessageBoxRequest& box) {
      raise(SIGINT);
      LetReadySocketsRun();  // inside the box, too
      boxes_->Clear();
      Q_UNUSED(box);
    });
    raise(SIGTERM);
    QTRY_COMPARE(queries, 1);
    // A second query would be started by a signal's notifier or by an event it posted.
    LetReadySocketsRun();
    QCOMPARE(queries, 1);
    QVERIFY(!Application->Terminated());
    QVERIFY(Form1->isVisible());
    QCOMPARE(Rows(Form1->bsSkinListBox1), QStringList{"keep"});
    delete boxes_;
    boxes_ = new MessageBoxRecorder;
    // Once the file can be written, the next signal saves and ends.
    QFile::setPermissions("daiban.txt", QFile::ReadOwner | QFile::WriteOwner);
    raise(SIGTERM);
    QTRY_VERIFY(Application->Terminated());
    QCOMPARE(queries, 2);
    QCOMPARE(ReadFile("daiban.txt"), QByteArray("keep\r\n"));
  }

  // The session's end was approved, but another program refused and the session goes on: what
  // the user adds afterwards is saved by the next close, whichever way it comes.
  void aSessionThatGoesOnIsANormalSessionAgain() {
    OpenMainWindow();
    addThroughTheWindow("before");
    QVERIFY(Application->QueryEndSession());
    QCOMPARE(ReadFile("daiban.txt"), QByteArray("before\r\n"));
    addThroughTheWindow("after");
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    QVERIFY(Application->Terminated());
    QCOMPARE(ReadFile("daiban.txt"), QByteArray("before\r\nafter\r\n"));
  }

  void aRefusedEndOfSessionShowsWhy() {
    OpenMainWindow();
    QFile::setPermissions("daiban.txt", QFile::ReadOwner);
    QVERIFY(!Application->QueryEndSession());
    QCOMPARE(boxes_->Boxes().size(), 1);
    QVERIFY(Form1->isVisible());
  }
};

BRENVIK_GUI_TEST_MAIN(ListFilesWindowTest)
#include "tst_listfiles.moc"
