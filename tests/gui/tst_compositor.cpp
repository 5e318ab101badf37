// The skinned frame natively on a Wayland compositor, driven from inside the program with Qt Test
// events: tests/e2e/test_weston.sh starts the compositor and runs this on it. The compositor
// decides the window's size: maximized it fills the output's usable area, given in
// BRENVIK_USABLE_AREA ("WIDTHxHEIGHT"), and restored it comes back to the size it had.
#include <QApplication>
#include <QWindow>

#include "harness.h"

namespace {

// Counts the window's state reports that come from the window system: the compositor's answers.
class StateReports : public QObject {
 public:
  explicit StateReports(QWindow* window) { window->installEventFilter(this); }
  int Count() const { return count_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange && event->spontaneous()) ++count_;
    return false;
  }

 private:
  int count_ = 0;
};

}  // namespace

class CompositorTest : public QObject {
  Q_OBJECT

 private:
  TbsBusinessSkinForm* frame() { return Form1->bsBusinessSkinForm1; }
  TbsSkinCaptionButton* button(TbsSkinCaptionButton::Kind kind) {
    return frame()->CaptionButton(kind);
  }
  void clickButton(TbsSkinCaptionButton::Kind kind) {
    QTest::mouseClick(button(kind), Qt::LeftButton);
  }
  QPoint captionPoint() { return QPoint(150, 12); }
  QList<QRect> controls() {
    QList<QRect> rects;
    for (QWidget* w :
         Form1->ClientArea()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      rects << w->geometry();
    return rects;
  }

  QSize usable_;
  MessageBoxRecorder* boxes_ = nullptr;

 private Q_SLOTS:
  void initTestCase() {
    QCOMPARE(QApplication::platformName(), QStringLiteral("wayland"));
    const QStringList size = qEnvironmentVariable("BRENVIK_USABLE_AREA").split('x');
    QVERIFY2(size.size() == 2, "BRENVIK_USABLE_AREA is not set");
    usable_ = QSize(size[0].toInt(), size[1].toInt());
  }
  void init() {
    boxes_ = new MessageBoxRecorder;
    EnterNewDirectory();
    WriteFile("daiban.txt", {});
    WriteFile("wancheng.txt", {});
    Application->CreateForm(Form1);
    Form1->ShowAtStart();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
  }
  void cleanup() {
    CloseMainWindow();
    QVERIFY(boxes_->Boxes().isEmpty());
    delete boxes_;
  }

  void startsAtItsSizeWithTheEntryBoxFocused() {
    QCOMPARE(Form1->size(), QSize(624, 546));
    QCOMPARE(Form1->windowHandle()->size(), QSize(624, 546));
    QCOMPARE(Form1->ClientArea()->geometry(), QRect(7, 27, 610, 512));
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Brenvik"));
    QCOMPARE(Form1->focusWidget(), Form1->bsSkinEdit1);
    QCOMPARE(Form1->minimumSize(), QSize(200, 34));
  }

  void maximizeFillsTheUsableAreaAndRestoreBringsTheSizeBack_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("maximize button") << "button";
    QTest::newRow("system menu") << "menu";
    QTest::newRow("double click on the caption") << "dblclick";
  }
  void maximizeFillsTheUsableAreaAndRestoreBringsTheSizeBack() {
    QFETCH(QString, how);
    const QList<QRect> designed = controls();
    auto toggle = [&](const QString& item) {
      if (how == "button") {
        clickButton(TbsSkinCaptionButton::Maximize);
      } else if (how == "menu") {
        QTest::mousePress(Form1, Qt::RightButton, {}, captionPoint());
        ChooseItem(item);
      } else {
        QTest::mouseDClick(Form1, Qt::LeftButton, {}, captionPoint());
      }
    };
    toggle("Maximize");
    QTRY_COMPARE(Form1->size(), usable_);
    QVERIFY(Form1->windowState() & Qt::WindowMaximized);
    QCOMPARE(frame()->FrameState(), TbsFrameState::Maximized);
    QCOMPARE(button(TbsSkinCaptionButton::Maximize)->text(), QStringLiteral("Restore"));
    QCOMPARE(controls(), designed);
    toggle("Restore");
    QTRY_COMPARE(Form1->size(), QSize(624, 546));
    QVERIFY(!(Form1->windowState() & Qt::WindowMaximized));
    QCOMPARE(frame()->FrameState(), TbsFrameState::Normal);
    QCOMPARE(button(TbsSkinCaptionButton::Maximize)->text(), QStringLiteral("Maximize"));
  }

  // Maximized or restored from outside the frame (the compositor's own keys, a taskbar), the
  // caption buttons and the system menu follow.
  void theFrameFollowsTheWindowsStateChangedElsewhere() {
    Form1->windowHandle()->setWindowStates(Qt::WindowMaximized);
    QTRY_COMPARE(Form1->size(), usable_);
    QCOMPARE(frame()->FrameState(), TbsFrameState::Maximized);
    QCOMPARE(button(TbsSkinCaptionButton::Maximize)->text(), QStringLiteral("Restore"));
    Form1->windowHandle()->setWindowStates(Qt::WindowNoState);
    QTRY_COMPARE(Form1->size(), QSize(624, 546));
    QCOMPARE(frame()->FrameState(), TbsFrameState::Normal);
    QCOMPARE(button(TbsSkinCaptionButton::Maximize)->text(), QStringLiteral("Maximize"));
  }

  void rollUpLeavesTheCaptionBarAndRollDownBringsTheHeightBack() {
    clickButton(TbsSkinCaptionButton::RollUp);
    QTRY_COMPARE(Form1->size(), QSize(624, 34));
    QCOMPARE(frame()->FrameState(), TbsFrameState::RolledUp);
    clickButton(TbsSkinCaptionButton::RollUp);
    QTRY_COMPARE(Form1->size(), QSize(624, 546));
    QCOMPARE(frame()->FrameState(), TbsFrameState::Normal);
  }

  void rollingUpAMaximizedWindowComesBackMaximized() {
    clickButton(TbsSkinCaptionButton::Maximize);
    QTRY_COMPARE(Form1->size(), usable_);
    // The compositor answers the roll-up's letting go of the maximized size with the size the
    // window had before; the window stays rolled up all the same.
    StateReports reports(Form1->windowHandle());
    clickButton(TbsSkinCaptionButton::RollUp);
    QTRY_VERIFY(reports.Count() > 0);
    QTRY_COMPARE(Form1->size(), QSize(usable_.width(), 34));
    QCOMPARE(frame()->FrameState(), TbsFrameState::RolledUp);
    clickButton(TbsSkinCaptionButton::RollUp);
    QTRY_COMPARE(Form1->size(), usable_);
    QCOMPARE(frame()->FrameState(), TbsFrameState::Maximized);
    clickButton(TbsSkinCaptionButton::Maximize);
    QTRY_COMPARE(Form1->size(), QSize(624, 546));
  }

  // Minimizing asks the compositor (the script checks the request); the frame keeps its state.
  void minimizeKeepsTheFramesState() {
    clickButton(TbsSkinCaptionButton::Maximize);
    QTRY_COMPARE(Form1->size(), usable_);
    StateReports reports(Form1->windowHandle());
    clickButton(TbsSkinCaptionButton::Minimize);
    QTRY_VERIFY(reports.Count() > 0);
    QCOMPARE(frame()->FrameState(), TbsFrameState::Maximized);
    QCOMPARE(Form1->size(), usable_);
  }
};

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  Application->SetTitle(QStringLiteral("Brenvik"));
  CompositorTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_compositor.moc"
