#pragma once

#include <QContextMenuEvent>
#include <QList>
#include <QMenu>
#include <QTest>

#include "app/form1.h"
#include "app/program.h"
#include "platform/forms/application.h"
#include "platform/forms/messagebox.h"

// Collects the message boxes shown while it lives, so that nothing waits for a user.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  const QList<TMessageBoxRequest>& Boxes() const { return boxes_; }
  QStringList Texts() const;
  void Clear() { boxes_.clear(); }

 private:
  QList<TMessageBoxRequest> boxes_;
};

// Makes a new empty directory the current one, as the program's start folder, and returns it.
QString EnterNewDirectory();
QString CurrentListDirectory();
// Writes a file of the current directory with exactly these bytes.
void WriteFile(const QString& name, const QByteArray& bytes);
QByteArray ReadFile(const QString& name);

// Creates the main window as the program does, shows it and waits until it is active. Unless
// told to use the current directory as it is, it starts in a new directory with both list
// files present and empty.
enum class StartIn { NewDirectoryWithEmptyLists, CurrentDirectory };
TForm1* OpenMainWindow(StartIn where = StartIn::NewDirectoryWithEmptyLists);
void CloseMainWindow();

// Texts of a list's rows, decoded.
QStringList Rows(const TbsSkinListBox* list);
void SetRows(TbsSkinListBox* list, const QStringList& rows);

// The centre of a row in its row area's viewport.
QPoint RowCenter(const TbsSkinListBox* list, int row);
void ClickRow(TbsSkinListBox* list, int row);

// A right click as the window system delivers it: press, the context-menu request, release.
void RightClick(QWidget* widget, const QPoint& pos);

// The pop-up menu now open, if any.
QMenu* OpenPopup();
QStringList ItemTexts(const QMenu* menu);
// Clicks the item with that text in the open menu, and lets the menu close. The test fails,
// naming the step, when no menu is open, no item has the text, or the click does not make it act.
void ChooseItem(const QString& text);
void CloseOpenPopups();

// Waits until every event posted so far has been delivered: a marker posted now comes after
// them. What a test shows does not happen would happen in one of those events.
void DeliverPostedEvents();
// Waits until every socket notifier whose socket is ready now has run (an ending signal's, for
// one): a socket of our own made ready now is seen by the same wait of the event loop.
void LetReadySocketsRun();

// Types as a user does: into whatever widget has the focus.
void Type(const QString& text);
// What an input method sends the focused widget: text it commits, or text it is still composing.
void Commit(const QString& text);
void Compose(const QString& text);
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Drops the offscreen platform's warnings about what it cannot do (window masks, raising, size
// hints), which every test would print, so that a warning that matters stands out. Called by
// OpenMainWindow, once Qt Test's own message handler is in place.
void QuietKnownPlatformWarnings();

#define BRENVIK_GUI_TEST_MAIN(TestClass)                       \
  int main(int argc, char** argv) {                            \
    qputenv("QT_QPA_PLATFORM", "offscreen");                   \
    TApplication application(argc, argv);                      \
    SetProgramIdentity();                                      \
    LoadSkinFont();                                            \
    Application->SetTitle(QStringLiteral("Brenvik"));          \
    TestClass test;                                            \
    return QTest::qExec(&test, argc, argv);                    \
  }
