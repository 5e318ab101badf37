#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

class QApplication;
class TSessionWatcher;
class QIcon;
class QPaintEvent;
class QWidget;
class TForm;

// The application object: the toolkit, the title, the forms, the message loop, and the one place
// where a failure that escapes a handler is caught and shown.
class TApplication : public QObject {
  Q_OBJECT

 public:
  // `alongside` is work that needs no toolkit, run on a second processor while the toolkit
  // starts; it has ended when the constructor returns.
  TApplication(int& argc, char** argv, std::function<void()> alongside = {});
  ~TApplication() override;

  void Initialize();

  // The program's icon, for the taskbar and the task switcher; no form declares one of its own.
  // Nothing in a window shows it, so it is made (its pictures read) and handed to the window
  // system just after the first frame has been drawn, not before.
  void SetIcon(std::function<QIcon()> makeIcon);
  // The desktop entry the desktop finds the program's name and icon in.
  void SetDesktopFileName(const QString& name);

  // Read by the taskbar, the task switcher and every error message box.
  const QString& Title() const { return title_; }
  void SetTitle(const QString& title);

  // Creates a form. The reference points at the form before its construction begins, so that
  // handlers run during construction can reach it, and is cleared if construction fails. The
  // first form created becomes the main form. The form's creation handler runs here.
  template <class T>
  void CreateForm(T*& reference);

  // Shows the main form and runs the message loop until Terminate().
  void Run();
  // Ends the message loop; Terminated() tells that it was asked for, until a new main form.
  void Terminate();
  bool Terminated() const { return terminated_; }

  TForm* MainForm() const;

  // Runs a handler. A failure that escapes it is shown in the error message box, and false is
  // returned; the program then goes on.
  bool Invoke(const std::function<void()>& handler);
  void ShowException(std::string_view message);

  // Runs a control's drawing, which the toolkit calls outside every handler; `event` is the paint
  // it serves, if any. A failure that escapes it cannot be shown there (a box would open in the
  // middle of a paint): it is shown in the error message box just after the paint, and the
  // control keeps what it could draw. It is shown once for each control until that control has
  // drawn all of itself again without failing, so that the repaints a box brings about do not
  // bring box after box.
  template <class Paint>
  void PaintControl(QWidget* control, const QPaintEvent* event, Paint&& paint) noexcept;

  // The session manager asks whether the session may end (also an ending signal does): the main
  // form's close query runs once and answers. When the session then ends nothing is asked or
  // saved again; once the user works on, the session is a normal one again. While a query runs,
  // another one answers no at once.
  bool QueryEndSession();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddForm(TForm* form);
  // The display is gone and the process ends next: the close query runs with its failures
  // written to standard error, which also says what was saved.
  void SaveBeforeTheEnd();
  void PaintFailed(QWidget* control, std::exception_ptr failure) noexcept;
  void PaintSucceeded(QWidget* control, const QPaintEvent* event) noexcept;

  std::unique_ptr<QApplication> qt_;
  QString title_;
  std::vector<QPointer<TForm>> forms_;
  QPointer<TForm> mainForm_;
  TSessionWatcher* session_ = nullptr;
  bool endSessionApproved_ = false;
  bool queryingEndSession_ = false;
  bool displayLost_ = false;
  bool terminated_ = false;
  std::function<QIcon()> makeIcon_;
  // Controls whose drawing failed and was reported, until they draw again.
  std::map<const QObject*, QMetaObject::Connection> failedPaints_;
};

extern TApplication* Application;

template <class Paint>
void TApplication::PaintControl(QWidget* control, const QPaintEvent* event,
                                Paint&& paint) noexcept {
  try {
    paint();
  } catch (...) {
    PaintFailed(control, std::current_exception());
    return;
  }
  if (!failedPaints_.empty()) PaintSucceeded(control, event);
}

template <class T>
void TApplication::CreateForm(T*& reference) {
  void* memory = ::operator new(sizeof(T));
  reference = static_cast<T*>(memory);
  T* form = nullptr;
  try {
    form = new (memory) T(nullptr);
  } catch (...) {
    reference = nullptr;
    ::operator delete(memory);
    throw;
  }
  AddForm(form);
}
