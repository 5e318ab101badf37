// The skinned frame: caption buttons, the system menu, moving, resizing, maximizing, rolling up
// and minimizing, through real mouse events on the window.
#include <QApplication>
#include <QScreen>
#include <QStyleHints>
#include <QWindow>

#include "harness.h"

// Every slot runs between init and cleanup, so each test starts on a freshly opened main window.
// Helpers drive the frame only through mouse events or window-state requests, and each test then
// checks bounds, FrameState and caption texts. designed_ holds the controls' bounds from before
// any action, so tests can show that the frame's changes never move the controls.
class FrameTest : public QObject {
  Q_OBJECT

 private:
  // Read through Form1 on each call rather than stored, so it always reaches the frame of the
  // window that init most recently opened.
  TbsBusinessSkinForm* frame() { return Form1->bsBusinessSkinForm1; }
  void clickButton(TbsSkinCaptionButton::Kind kind) {
    QTest::mouseClick(frame()->CaptionButton(kind), Qt::LeftButton);
  }
  // The screen's available geometry, which excludes areas the window system reserves; maximized
  // bounds are compared against this rectangle as a whole.
  QRect workArea() { return Form1->screen()->availableGeometry(); }
  // y 12 lies inside the 27-pixel caption row and x 120 lies well past the 7-pixel left border, so
  // a press here grabs the caption and no resize edge.
  QPoint captionPoint() { return QPoint(120, 12); }
  // A point of the frame by name: the caption, or a border or corner ("l", "br", ...).
  QPoint grip(const QString& name) {
    // For a 624x546 form, "br" gives (622,544), "r" (622,273), "b" (312,544), "l" (2,273) and "t"
    // (312,1). Any other name, such as "tl", falls through to (1,1).
    const int w = Form1->width(), h = Form1->height();
    return name == "caption" ? captionPoint()
         : name == "br"      ? QPoint(w - 2, h - 2)
         : name == "r"       ? QPoint(w - 2, h / 2)
         : name == "b"       ? QPoint(w / 2, h - 2)
         : name == "l"       ? QPoint(2, h / 2)
         : name == "t"       ? QPoint(w / 2, 1)
                             : QPoint(1, 1);
  }
  // The shake paths and the double-click offsets are built from this value, so they stay below the
  // threshold whatever the platform sets.
  static int dragDistance() { return QGuiApplication::styleHints()->startDragDistance(); }
  // Presses at `from` (form coordinates), moves the pointer through `path` (offsets from the
  // press), releases where it ends.
  void dragAlong(const QPoint& from, const QList<QPoint>& path) {
    // The press point is fixed in screen coordinates before anything moves. Each step is mapped
    // back with mapFromGlobal at the moment of that move, so the pointer travels in screen space
    // even while the window moves under it.
    const QPoint start = Form1->mapToGlobal(from);
    QTest::mousePress(Form1, Qt::LeftButton, {}, from);
    for (const QPoint& offset : path) QTest::mouseMove(Form1, Form1->mapFromGlobal(start + offset));
    // With an empty path, the release lands on the press point itself.
    QTest::mouseRelease(Form1, Qt::LeftButton, {},
                        Form1->mapFromGlobal(start + (path.isEmpty() ? QPoint() : path.last())));
  }
  // Builds cumulative offsets from the press: steps(3, {5,0}) gives (5,0), (10,0), (15,0). A count
  // of 0 gives an empty path.
  static QList<QPoint> steps(int count, const QPoint& step) {
    QList<QPoint> path;
    for (int i = 1; i <= count; ++i) path << step * i;
    return path;
  }
  // Presses at `from` (form coordinates), moves by `by` in steps, releases.
  void drag(const QPoint& from, const QPoint& by) {
    // Four equal moves; QPoint division rounds each coordinate, so by (40,25) passes (10,6),
    // (20,13), (30,19) and ends exactly at (40,25).
    QTest::mousePress(Form1, Qt::LeftButton, {}, from);
    const QPoint start = Form1->mapToGlobal(from);
    for (int step = 1; step <= 4; ++step) {
      const QPoint global = start + by * step / 4;
      QTest::mouseMove(Form1, Form1->mapFromGlobal(global));
    }
    QTest::mouseRelease(Form1, Qt::LeftButton, {}, Form1->mapFromGlobal(start + by));
  }
  // Opens the menu through its caption button and reads the item texts. It returns {"no menu"}
  // when no popup opens, so a comparison fails with a readable list instead of dereferencing null.
  QStringList systemMenuItems() {
    QTest::mouseClick(frame()->CaptionButton(TbsSkinCaptionButton::SystemMenu), Qt::LeftButton);
    QMenu* menu = OpenPopup();
    const QStringList items = menu ? ItemTexts(menu) : QStringList{"no menu"};
    CloseOpenPopups();
    return items;
  }

  // Created in init and deleted in cleanup, so each test gets its own recorder.
  MessageBoxRecorder* boxes_ = nullptr;
  // Geometries of the client area's direct children, captured right after the window opens.
  QList<QRect> designed_;

 private Q_SLOTS:
  void init() {
    boxes_ = new MessageBoxRecorder;
    OpenMainWindow();
    // The member outlives each test function; without clearing it, the geometries from every
    // earlier test would pile up.
    designed_.clear();
    for (QWidget* w : Form1->ClientArea()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      designed_ << w->geometry();
  }
  void cleanup() {
    CloseMainWindow();
    delete boxes_;
  }

  // 27 is both the caption height and the top border. The minimum height of 34 is that 27 plus the
  // 7-pixel bottom border, which is the rolled-up height.
  void frameMetricsComeFromTheSkin() {
    QCOMPARE(frame()->CaptionHeight(), 27);
    QCOMPARE(frame()->Borders(), QMargins(7, 27, 7, 7));
    QCOMPARE(Form1->minimumSize(), QSize(200, 34));
    for (auto kind : {TbsSkinCaptionButton::SystemMenu, TbsSkinCaptionButton::Minimize,
                      TbsSkinCaptionButton::Maximize, TbsSkinCaptionButton::RollUp,
                      TbsSkinCaptionButton::Close}) {
      TbsSkinCaptionButton* b = frame()->CaptionButton(kind);
      QVERIFY(b->isVisible());
      QCOMPARE(b->focusPolicy(), Qt::NoFocus);
      // Each button's bottom row must lie above y 27, which keeps every button inside the caption
      // row.
      QVERIFY(b->geometry().bottom() < 27);
    }
  }

  void maximizeFillsTheWorkAreaAndRestoreBringsTheBoundsBack_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("buttons") << "button";
    QTest::newRow("system menu") << "menu";
    QTest::newRow("double click on the caption") << "dblclick";
  }
  // The same lambda both maximizes and restores, because the button and the double click toggle.
  // The item name is only used on the menu route.
  void maximizeFillsTheWorkAreaAndRestoreBringsTheBoundsBack() {
    QFETCH(QString, how);
    const QRect before = Form1->geometry();
    auto toggle = [&](const QString& item) {
      if (how == "button") {
        clickButton(TbsSkinCaptionButton::Maximize);
      } else if (how == "menu") {
        QTest::mouseClick(frame()->CaptionButton(TbsSkinCaptionButton::SystemMenu), Qt::LeftButton);
        ChooseItem(item);
      } else {
        QTest::mouseDClick(Form1, Qt::LeftButton, {}, captionPoint());
      }
    };
    toggle("Maximize");
    QCOMPARE(frame()->FrameState(), TbsFrameState::Maximized);
    QCOMPARE(Form1->geometry(), workArea());
    QCOMPARE(frame()->CaptionButton(TbsSkinCaptionButton::Maximize)->text(), QStringLiteral("Restore"));
    // Controls neither move nor stretch; the extra space stays empty.
    QList<QRect> now;
    for (QWidget* w : Form1->ClientArea()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      now << w->geometry();
    QCOMPARE(now, designed_);
    toggle("Restore");
    QCOMPARE(frame()->FrameState(), TbsFrameState::Normal);
    // Restore must return the exact rectangle, position as well as size, and not just the designed
    // size.
    QCOMPARE(Form1->geometry(), before);
  }

  void rollUpLeavesTheCaptionBarAndRollDownBringsTheHeightBack() {
    const QRect before = Form1->geometry();
    clickButton(TbsSkinCaptionButton::RollUp);
    QCOMPARE(frame()->FrameState(), TbsFrameState::RolledUp);
    // Roll-up keeps the top-left and width and sets height 34, leaving the client area 0 high.
    QCOMPARE(Form1->geometry(), QRect(before.topLeft(), QSize(before.width(), 34)));
    QCOMPARE(Form1->ClientArea()->height(), 0);
    // While rolled up, the third item reads "Restore" where the normal state shows "Roll up".
    QCOMPARE(systemMenuItems(), (QStringList{"Minimize", "Maximize", "Restore", "-", "Close"}));
    QTest::mouseDClick(Form1, Qt::LeftButton, {}, captionPoint());
    QCOMPARE(frame()->FrameState(), TbsFrameState::Normal);
    QCOMPARE(Form1->geometry(), before);
    // 610x512 is 624 minus 7+7 by 546 minus 27+7, the client area between the borders.
    QCOMPARE(Form1->ClientArea()->size(), QSize(610, 512));
  }

  // The frame remembers it was maximized: rolled up, it keeps the work-area width, and rolling
  // down returns to the work area, not to the designed bounds.
  void rollingUpAMaximizedWindowComesBackMaximized() {
    clickButton(TbsSkinCaptionButton::Maximize);
    clickButton(TbsSkinCaptionButton::RollUp);
    QCOMPARE(Form1->height(), 34);
    QCOMPARE(Form1->width(), workArea().width());
    clickButton(TbsSkinCaptionButton::RollUp);
    QCOMPARE(frame()->FrameState(), TbsFrameState::Maximized);
    QCOMPARE(Form1->geometry(), workArea());
  }

  void systemMenuHoldsTheItemsOfTheState() {
    QCOMPARE(systemMenuItems(), (QStringList{"Minimize", "Maximize", "Roll up", "-", "Close"}));
    clickButton(TbsSkinCaptionButton::Maximize);
    QCOMPARE(systemMenuItems(), (QStringList{"Minimize", "Restore", "Roll up", "-", "Close"}));
  }

  void rightPressOnTheCaptionOpensTheSystemMenuAtThePointer() {
    QTest::mousePress(Form1, Qt::RightButton, {}, captionPoint());
    QMenu* menu = OpenPopup();
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), QStringLiteral("systemMenu"));
    // The menu's top-left is the pointer's global position, not a fixed corner of the frame.
    QCOMPARE(menu->pos(), Form1->mapToGlobal(captionPoint()));
    ChooseItem("Roll up");
    QCOMPARE(frame()->FrameState(), TbsFrameState::RolledUp);
  }

  void draggingTheCaptionMovesTheWindow() {
    const QPoint before = Form1->pos();
    drag(captionPoint(), QPoint(40, 25));
    QCOMPARE(Form1->pos(), before + QPoint(40, 25));
    // Moving must not change the size; the drag only translates the window.
    QCOMPARE(Form1->size(), QSize(624, 546));
  }

  void aMaximizedWindowDoesNotMoveOrResize() {
    clickButton(TbsSkinCaptionButton::Maximize);
    drag(captionPoint(), QPoint(40, 25));
    // The same two drags would move and shrink a normal window.
    drag(QPoint(Form1->width() - 2, Form1->height() - 2), QPoint(-100, -100));
    QCOMPARE(Form1->geometry(), workArea());
  }

  void resizingStopsAtTheSkinsMinimum_data() {
    QTest::addColumn<QString>("grip");
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QRect>("expected");  // relative to the designed bounds' top-left
    // Worked rows: "br" by -900 clamps at the 200x34 minimum. "r" gives 624-100=524, with the
    // vertical part ignored. "b" gives 546-46=500. "l" shifts x by 24 and keeps the right edge, so
    // the width is 600. "tl" clamps with the bottom-right fixed, at x 624-200=424 and y
    // 546-34=512.
    QTest::newRow("bottom-right corner inwards") << "br" << QPoint(-900, -900) << QRect(0, 0, 200, 34);
    QTest::newRow("right border") << "r" << QPoint(-100, 50) << QRect(0, 0, 524, 546);
    QTest::newRow("bottom border") << "b" << QPoint(80, -46) << QRect(0, 0, 624, 500);
    QTest::newRow("left border") << "l" << QPoint(24, 0) << QRect(24, 0, 600, 546);
    QTest::newRow("top grip") << "t" << QPoint(0, 46) << QRect(0, 46, 624, 500);
    QTest::newRow("top-left corner inwards") << "tl" << QPoint(900, 900) << QRect(424, 512, 200, 34);
  }
  void resizingStopsAtTheSkinsMinimum() {
    QFETCH(QString, grip);
    QFETCH(QPoint, by);
    QFETCH(QRect, expected);
    // The expected rectangles are relative, so they are shifted by wherever the window opened.
    const QPoint origin = Form1->pos();
    drag(this->grip(grip), by);
    QCOMPARE(Form1->geometry(), expected.translated(origin));
    QCOMPARE(frame()->FrameState(), TbsFrameState::Normal);
  }

  void resizingStopsAtTheWorkArea() {
    // 5000 pixels far exceeds any work area, so this checks only the clamp and no exact size.
    drag(QPoint(Form1->width() - 2, Form1->height() - 2), QPoint(5000, 5000));
    QVERIFY(Form1->width() <= workArea().width());
    QVERIFY(Form1->height() <= workArea().height());
  }

  void hitTestFindsTheBorders_data() {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("edges");
    // With borders of 7, 27, 7, 7 on 624x546, the caption (y 12) and the client area are no edge.
    // x 3 is left, x 620 right and y 542 bottom. (10,543) counts as a corner although x 10 lies
    // past the left border. (621,8) adds the top edge though y 8 lies in the caption. Points
    // beyond the width give 0.
    QTest::newRow("caption") << QPoint(300, 12) << 0;
    QTest::newRow("client") << QPoint(300, 300) << 0;
    QTest::newRow("left border") << QPoint(3, 300) << int(Qt::LeftEdge);
    QTest::newRow("right border") << QPoint(620, 300) << int(Qt::RightEdge);
    QTest::newRow("bottom border") << QPoint(300, 542) << int(Qt::BottomEdge);
    QTest::newRow("top grip") << QPoint(300, 1) << int(Qt::TopEdge);
    QTest::newRow("bottom-left corner") << QPoint(10, 543) << int(Qt::LeftEdge | Qt::BottomEdge);
    QTest::newRow("right border near the top") << QPoint(621, 8) << int(Qt::RightEdge | Qt::TopEdge);
    QTest::newRow("outside") << QPoint(700, 300) << 0;
  }
  void hitTestFindsTheBorders() {
    QFETCH(QPoint, pos);
    QFETCH(int, edges);
    // The data column holds Qt::Edges as an int, so the result is cast to compare like with like.
    QCOMPARE(int(FrameHitTest(QSize(624, 546), pos, QMargins(7, 27, 7, 7), 4, 16)), edges);
  }

  void bordersShowTheResizeCursor() {
    QTest::mouseMove(Form1, QPoint(Form1->width() - 2, Form1->height() - 2));
    // The cursor changes in response to the move event, so the check retries until it does: the
    // bottom-right corner gives the diagonal cursor and the left border the horizontal one.
    QTRY_COMPARE(Form1->cursor().shape(), Qt::SizeFDiagCursor);
    QTest::mouseMove(Form1, QPoint(2, 300));
    QTRY_COMPARE(Form1->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(Form1, captionPoint());
    QTRY_COMPARE(Form1->cursor().shape(), Qt::ArrowCursor);
    // The controls keep their own cursors whatever the frame showed last.
    QCOMPARE(Form1->ClientArea()->cursor().shape(), Qt::ArrowCursor);
  }

  void minimizeSendsTheWindowToTheTaskbar() {
    clickButton(TbsSkinCaptionButton::Maximize);
    clickButton(TbsSkinCaptionButton::Minimize);
    // showNormal below stands in for the taskbar bringing the window back, and the frame must
    // return maximized.
    QVERIFY(Form1->windowState() & Qt::WindowMinimized);
    // Restored from the taskbar, it is as it was.
    Form1->showNormal();
    QCOMPARE(frame()->FrameState(), TbsFrameState::Maximized);
    QCOMPARE(Form1->geometry(), workArea());
  }

  // A drag starts only once the pointer has gone the toolkit's drag distance, and then the window
  // follows the pointer's whole travel since the press, to the pixel.
  void aDragFollowsThePointersWholeTravel_data() {
    QTest::addColumn<QString>("grip");
    QTest::addColumn<QList<QPoint>>("path");
    QTest::addColumn<QRect>("expected");  // relative to the designed bounds' top-left
    const int d = dragDistance();
    // With d = 10 the shake is (5,0), (0,-9), (-5,4), (1,1). Each offset from the press stays
    // below d in Manhattan length, so no drag ever starts and the window must stay put.
    const QList<QPoint> shake{{d / 2, 0}, {0, -(d - 1)}, {-(d / 2), d / 2 - 1}, {1, 1}};
    // Twenty steps of 5 make 100 pixels. The window must move the full 100, including the first
    // pixels travelled before the threshold was crossed.
    QTest::newRow("caption, twenty steps of five pixels")
        << "caption" << steps(20, {5, 0}) << QRect(100, 0, 624, 546);
    QTest::newRow("caption, twenty steps down and left")
        << "caption" << steps(20, {-5, 5}) << QRect(-100, 100, 624, 546);
    // A single move of exactly d pixels is enough to start the drag, and the window moves by d.
    QTest::newRow("caption, one step of the drag distance")
        << "caption" << QList<QPoint>{{0, d}} << QRect(0, d, 624, 546);
    QTest::newRow("caption, shaking within the drag distance")
        << "caption" << shake << QRect(0, 0, 624, 546);
    // Corner growth of 100 each way gives 724x646; "l" inwards moves x by 100 and narrows to 524;
    // "t" up moves y by -100 and heightens to 646.
    QTest::newRow("bottom-right corner, twenty steps of five pixels")
        << "br" << steps(20, {5, 5}) << QRect(0, 0, 724, 646);
    QTest::newRow("left border, twenty steps inwards")
        << "l" << steps(20, {5, 0}) << QRect(100, 0, 524, 546);
    QTest::newRow("top grip, twenty steps up")
        << "t" << steps(20, {0, -5}) << QRect(0, -100, 624, 646);
    QTest::newRow("bottom-right corner, shaking within the drag distance")
        << "br" << shake << QRect(0, 0, 624, 546);
  }
  void aDragFollowsThePointersWholeTravel() {
    QFETCH(QString, grip);
    QFETCH(QList<QPoint>, path);
    QFETCH(QRect, expected);
    // Taken before the drag, since expected is relative to where the window stood.
    const QPoint origin = Form1->pos();
    dragAlong(this->grip(grip), path);
    QCOMPARE(Form1->geometry(), expected.translated(origin));
  }

  // A double click whose presses shake a little is still a double click on the caption.
  void aShakyDoubleClickOnTheCaptionMaximizesAndRestores() {
    const QRect before = Form1->geometry();
    // The first click's release lands d-1 pixels right of the caption point and the double click
    // lands d-1 pixels below it. Neither starts a drag, so the state goes Maximized, then Normal,
    // and the bounds end where they began.
    const int within = dragDistance() - 1;
    for (TbsFrameState expected : {TbsFrameState::Maximized, TbsFrameState::Normal}) {
      dragAlong(captionPoint(), {{within, 0}});
      QTest::mouseDClick(Form1, Qt::LeftButton, {}, captionPoint() + QPoint(0, within));
      QCOMPARE(frame()->FrameState(), expected);
    }
    QCOMPARE(Form1->geometry(), before);
  }

  // What the window manager does by itself (its keys, its taskbar, wmctrl) reaches the window as
  // a new window state; the caption buttons and the system menu follow it.
  void theFrameFollowsTheStateTheWindowSystemGives_data() {
    QTest::addColumn<bool>("rolledUpFirst");
    QTest::newRow("from the normal state") << false;
    QTest::newRow("from rolled up") << true;
  }
  void theFrameFollowsTheStateTheWindowSystemGives() {
    QFETCH(bool, rolledUpFirst);
    // In the second row the window-system maximize must also end the roll-up, which the "Roll up"
    // accessible name below confirms.
    if (rolledUpFirst) clickButton(TbsSkinCaptionButton::RollUp);
    TbsSkinCaptionButton* maximize = frame()->CaptionButton(TbsSkinCaptionButton::Maximize);
    TbsSkinCaptionButton* rollUp = frame()->CaptionButton(TbsSkinCaptionButton::RollUp);
    QWindow* window = Form1->windowHandle();

    window->setWindowStates(Qt::WindowMaximized);
    QTRY_COMPARE(frame()->FrameState(), TbsFrameState::Maximized);
    QCOMPARE(maximize->accessibleName(), QStringLiteral("Restore"));
    QCOMPARE(rollUp->accessibleName(), QStringLiteral("Roll up"));
    QCOMPARE(systemMenuItems(), (QStringList{"Minimize", "Restore", "Roll up", "-", "Close"}));

    // Minimized from the taskbar and brought back, it is still maximized.
    window->setWindowStates(Qt::WindowMinimized | Qt::WindowMaximized);
    QTRY_VERIFY(Form1->isMinimized());
    window->setWindowStates(Qt::WindowMaximized);
    QTRY_VERIFY(!Form1->isMinimized());
    QCOMPARE(frame()->FrameState(), TbsFrameState::Maximized);
    QCOMPARE(maximize->accessibleName(), QStringLiteral("Restore"));

    // Clearing all states gives Normal even in the rolled-up row, since maximizing already
    // replaced the roll-up.
    window->setWindowStates(Qt::WindowNoState);
    QTRY_COMPARE(frame()->FrameState(), TbsFrameState::Normal);
    QCOMPARE(maximize->accessibleName(), QStringLiteral("Maximize"));
    QCOMPARE(systemMenuItems(), (QStringList{"Minimize", "Maximize", "Roll up", "-", "Close"}));
  }

  // Maximized by the window system, the window goes back to its bounds by any of the frame's own
  // ways to restore, and the window system is told.
  void aWindowMaximizedByTheWindowSystemRestoresToItsBounds_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("rolledUpAndDown");
    QTest::newRow("caption button") << "button" << false;
    QTest::newRow("system menu") << "menu" << false;
    QTest::newRow("double click on the caption") << "dblclick" << false;
    QTest::newRow("rolled up and down, then the caption button") << "button" << true;
  }
  void aWindowMaximizedByTheWindowSystemRestoresToItsBounds() {
    QFETCH(QString, how);
    QFETCH(bool, rolledUpAndDown);
    const QRect before = Form1->geometry();
    // The window is moved first so the restore target differs from the designed bounds, which
    // shows the frame restores the bounds it held when the window system maximized it.
    drag(captionPoint(), QPoint(30, 20));  // bounds of its own, not the designed ones
    QCOMPARE(Form1->geometry(), before.translated(30, 20));
    Form1->windowHandle()->setWindowStates(Qt::WindowMaximized);
    QTRY_COMPARE(Form1->geometry(), workArea());
    QCOMPARE(frame()->FrameState(), TbsFrameState::Maximized);
    if (rolledUpAndDown) {
      clickButton(TbsSkinCaptionButton::RollUp);
      // Rolling up from a window-system maximize also keeps the work-area width at height 34.
      QTRY_COMPARE(Form1->geometry(), QRect(workArea().topLeft(), QSize(workArea().width(), 34)));
      clickButton(TbsSkinCaptionButton::RollUp);
      QTRY_COMPARE(Form1->geometry(), workArea());
      QCOMPARE(frame()->FrameState(), TbsFrameState::Maximized);
    }
    if (how == "button") {
      clickButton(TbsSkinCaptionButton::Maximize);
    } else if (how == "menu") {
      QTest::mouseClick(frame()->CaptionButton(TbsSkinCaptionButton::SystemMenu), Qt::LeftButton);
      ChooseItem("Restore");
    } else {
      QTest::mouseDClick(Form1, Qt::LeftButton, {}, captionPoint());
    }
    // The restore goes through the window system, so the bounds are polled until they arrive.
    QTRY_COMPARE(Form1->geometry(), before.translated(30, 20));
    QCOMPARE(frame()->FrameState(), TbsFrameState::Normal);
    QVERIFY(!(Form1->windowState() & Qt::WindowMaximized));
  }

  // The pixels outside the skin's rounded top corners are cut off the window, whatever its size.
  void onlyTheCornersOutsideTheSkinAreCutOff_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("as started") << "";
    QTest::newRow("resized") << "resize";
    QTest::newRow("maximized") << "maximize";
    QTest::newRow("rolled up") << "roll up";
    QTest::newRow("maximized by the window system") << "window system";
  }
  void onlyTheCornersOutsideTheSkinAreCutOff() {
    QFETCH(QString, how);
    // Shrinks the window through the bottom-right grip to 474x446.
    if (how == "resize") drag(grip("br"), QPoint(-150, -100));
    if (how == "maximize") clickButton(TbsSkinCaptionButton::Maximize);
    if (how == "roll up") clickButton(TbsSkinCaptionButton::RollUp);
    if (how == "window system") {
      Form1->windowHandle()->setWindowStates(Qt::WindowMaximized);
      QTRY_COMPARE(Form1->geometry(), workArea());
    }
    const QRect r = Form1->rect();
    const QRegion mask = Form1->mask();
    QVERIFY(!mask.contains(r.topLeft()));
    QVERIFY(!mask.contains(r.topRight()));
    // The skin's bottom corners are square.
    QVERIFY(mask.contains(r.bottomLeft()));
    QVERIFY(mask.contains(r.bottomRight()));
    // Removing 5x5 squares at both top corners from the cut must leave nothing. For width 624 the
    // right square spans x 619 to 623, so no pixel outside those corners is ever cut.
    const QRegion cut = QRegion(r) - mask;
    QCOMPARE(cut - QRegion(0, 0, 5, 5) - QRegion(r.width() - 5, 0, 5, 5), QRegion());
  }
};

BRENVIK_GUI_TEST_MAIN(FrameTest)
#include "tst_frame.moc"
