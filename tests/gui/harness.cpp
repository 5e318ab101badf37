/*
 * Drives the program's main window for GUI tests through Qt Test: it makes a fresh working
 * directory with empty list files, creates and shows the window, and feeds it clicks, keys,
 * input-method events and menu choices as a user would. Message boxes go to a hook for as long as
 * a MessageBoxRecorder lives, so nothing blocks on them. The waiting helpers queue markers behind
 * what is already pending instead of sleeping. CloseMainWindow must run before the next
 * OpenMainWindow, since both work on the one global Form1.
 */
#include "harness.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTimer>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <memory>

#include "platform/forms/ansi.h"

MessageBoxRecorder::MessageBoxRecorder() {
  SetMessageBoxHook([this](const TMessageBoxRequest& r) { boxes_.append(r); });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHook({}); }

QStringList MessageBoxRecorder::Texts() const {
  QStringList texts;
  for (const auto& box : boxes_) texts << box.text;
  return texts;
}

namespace {
// Replacing the pointer in the next EnterNewDirectory destroys the previous QTemporaryDir, which
// by default removes that directory with its contents.
std::unique_ptr<QTemporaryDir> directory;
}

QString EnterNewDirectory() {
  directory = std::make_unique<QTemporaryDir>();
  QDir::setCurrent(directory->path());
  qputenv("PWD", directory->path().toLocal8Bit());
  return directory->path();
}

QString CurrentListDirectory() { return QDir::currentPath(); }

void WriteFile(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(name));
}

QByteArray ReadFile(const QString& name) {
  QFile file(name);
  // A missing or unreadable file reads as the marker "<missing>", which differs from an empty
  // file, so a comparison with expected bytes fails visibly.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TForm1* OpenMainWindow(StartIn where) {
  if (where == StartIn::NewDirectoryWithEmptyLists) {
    EnterNewDirectory();
    WriteFile("daiban.txt", {});
    WriteFile("wancheng.txt", {});
  }
  // Installed before the form is created, so the warnings raised while it is created are filtered
  // too.
  QuietKnownPlatformWarnings();
  Application->CreateForm(Form1);
  Form1->ShowAtStart();
  if (!QTest::qWaitForWindowActive(Form1))
    QTest::qFail("the main window did not become active", __FILE__, __LINE__);
  return Form1;
}

void CloseMainWindow() {
  CloseOpenPopups();
  // A press whose release went to a menu that has closed since would otherwise seem held down
  // in the next test.
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
    if (QApplication::mouseButtons() & b) QTest::mouseRelease(Form1, b, {}, QPoint(-50, -50));
  // Form1 is set to null so that ChooseItem and a test's cleanup can tell that no window exists
  // any more.
  delete Form1;
  Form1 = nullptr;
}

QStringList Rows(const TbsSkinListBox* list) {
  QStringList rows;
  for (int i = 0; i < list->Items().Count(); ++i) rows << FromAnsi(list->Items()[i]);
  return rows;
}

void SetRows(TbsSkinListBox* list, const QStringList& rows) {
  list->Items().Clear();
  for (const QString& row : rows) list->Items().Add(ToAnsi(row).value());
}

QPoint RowCenter(const TbsSkinListBox* list, int row) {
  return list->RowArea()->RowRect(row).center();
}

void ClickRow(TbsSkinListBox* list, int row) {
  QTest::mouseClick(list->RowArea()->viewport(), Qt::LeftButton, {}, RowCenter(list, row));
}

void RightClick(QWidget* widget, const QPoint& pos) {
  QTest::mousePress(widget, Qt::RightButton, {}, pos);
  // The context-menu request is sent by hand between press and release, so the widget receives all
  // three in that order, with the position given both locally and globally.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
  QApplication::sendEvent(widget, &menu);
  QTest::mouseRelease(widget, Qt::RightButton, {}, pos);
}

QMenu* OpenPopup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

QStringList ItemTexts(const QMenu* menu) {
  QStringList texts;
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return texts;
}

void ChooseItem(const QString& text) {
  QMenu* menu = OpenPopup();
  if (!menu) {
    QTest::qFail(qPrintable(QStringLiteral("no menu is open to choose \"%1\" from").arg(text)),
                 __FILE__, __LINE__);
    return;
  }
  for (QAction* a : menu->actions()) {
    if (a->text() != text) continue;
    // The spy tells whether the click triggered the action rather than only closing the menu; the
    // zero wait lets the events the click posted run before the spy is read.
    QSignalSpy triggered(a, &QAction::triggered);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    QTest::qWait(0);
    if (triggered.isEmpty())
      QTest::qFail(
          qPrintable(QStringLiteral("menu item \"%1\" did not act when clicked").arg(text)),
          __FILE__, __LINE__);
    // The offscreen platform leaves no window active once a popup closes; a window system
    // gives the activation back to the window.
    if (!QApplication::activeWindow() && Form1 && Form1->isVisible()) {
      Form1->activateWindow();
      if (!QTest::qWaitForWindowActive(Form1))
        QTest::qFail("the main window did not become active after the menu", __FILE__, __LINE__);
    }
    return;
  }
  QTest::qFail(qPrintable(QStringLiteral("the open menu has no item \"%1\", only: %2")
                              .arg(text, ItemTexts(menu).join(QStringLiteral(", ")))),
               __FILE__, __LINE__);
}

void DeliverPostedEvents() {
  bool delivered = false;
  // A zero single-shot timer is queued behind every event already posted, so by the time it fires
  // those have been delivered; QTRY_VERIFY2 spins the loop until then or fails on its timeout.
  QTimer::singleShot(0, qApp, [&] { delivered = true; });
  QTRY_VERIFY2(delivered, "the events posted so far were never delivered");
}

void LetReadySocketsRun() {
  int fds[2];
  QVERIFY(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
  bool ran = false;
  {
    QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
      ran = true;
      // Disabled after it first fires, since the byte is never read and the notifier would
      // otherwise fire again on every pass of the loop.
      notifier.setEnabled(false);
    });
    QVERIFY(write(fds[1], "x", 1) == 1);
    // The event loop hands out all the sockets one wait found ready before it looks at ours.
    QTRY_VERIFY2(ran, "a ready socket's notifier never ran");
  }
  // Both ends are closed only once the notifier has gone out of scope, so it never watches a
  // closed descriptor.
  close(fds[0]);
  close(fds[1]);
  DeliverPostedEvents();
}

void CloseOpenPopups() {
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

void Type(const QString& text) {
  // Qt Test knows key codes only for ASCII; other characters arrive as text, as from an
  // input method that commits them key by key.
  for (QChar c : text) {
    QWidget* target = QApplication::focusWidget();
    if (c.unicode() < 0x80)
      QTest::keyClick(target, c.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

void Commit(const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(QApplication::focusWidget(), &event);
}

void Compose(const QString& text) {
  QInputMethodEvent event(text, {});
  QApplication::sendEvent(QApplication::focusWidget(), &event);
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  // A null widget lets Qt Test choose the receiver itself, such as the open popup or the focused
  // widget, as a real key press would reach them.
  QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
}

void QuietKnownPlatformWarnings() {
  // Installed over Qt Test's own handler, which it passes everything else on to.
  static QtMessageHandler next = nullptr;
  // The flag keeps the install to once per process, so the handler never becomes its own
  // successor.
  static bool installed = false;
  if (installed) return;
  installed = true;
  next = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context,
                                   const QString& text) {
    // What the offscreen platform cannot do (shape a window, raise it, pass size hints on); what
    // the program asks of it is tested on the widgets themselves.
    if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support ")) &&
        QGuiApplication::platformName() == QLatin1String("offscreen"))
      return;
    // Every other message goes on to the handler installed before, which is Qt Test's when this
    // runs after qExec has started.
    if (next) next(type, context, text);
  });
}
