#include "application.h"

#include <fontconfig/fontconfig.h>
#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QPaintEvent>
#include <QSessionManager>
#include <cstdio>
#include <malloc.h>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

#include "ansi.h"
#include "form.h"
#include "messagebox.h"
#include "platform/system/files.h"
#include "session.h"
#include "platform/system/sysutils.h"

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv, std::function<void()> alongside) {
  // The helpers below allocate alongside the toolkit's start: they share one arena of memory
  // besides the main thread's, rather than scatter the program's memory over one each.
  mallopt(M_ARENA_MAX, 2);
  // The first edit box makes the toolkit's accessibility bridge ask the session bus about the
  // screen reader, and the input-method client uses the bus too. Connecting to it takes a few
  // round trips, which a second thread makes from the very start: begun after the toolkit, it
  // was often not done when the edit box asked, and the window waited. (The toolkit knows this
  // thread as its main one already: this object, a QObject, was made on it.) Only to a bus the
  // session names: finding one otherwise starts a helper process (D-Bus's autolaunch), and a
  // process forked while other threads work can inherit a lock one of them holds.
  if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
    try {
      std::thread([] { QDBusConnection::sessionBus(); }).detach();
    } catch (const std::system_error&) {
      // The first to need the bus connects to it.
    }
  }
  // Reading the system's font configuration is the dearest single step of a start, and the
  // toolkit's own start needs none of it: it is read on a second processor meanwhile, and done
  // by the time the first control asks for a font.
  {
    std::jthread fonts([&alongside] {
      // Yields to the toolkit's start, which the X server and the bus serve meanwhile: on a
      // machine of two processors an equal share for this slowed the window down more than the
      // overlap gained. Only a little below, as the main thread waits for it in the end.
      const auto self = static_cast<id_t>(gettid());
      errno = 0;
      if (const int nice = getpriority(PRIO_PROCESS, self); errno == 0)
        setpriority(PRIO_PROCESS, self, std::min(nice + 5, 19));
      FcInit();
      try {
        if (alongside) alongside();
      } catch (...) {
        // It only saves time: whatever it did not do is done when it is needed.
      }
    });
    qt_ = std::make_unique<QApplication>(argc, argv);
  }
  Application = this;
  // The main form's close ends the program, through its close query; nothing else does.
  qt_->setQuitOnLastWindowClosed(false);
  qt_->installEventFilter(this);
  connect(qt_.get(), &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
    if (!QueryEndSession()) manager.cancel();
  });
  // A session also ends by signals, or by the loss of the display; neither may lose the lists.
  session_ = new TSessionWatcher(this);
  session_->OnEndingSignal = [this] {
    if (QueryEndSession()) Terminate();
  };
  session_->OnDisplayLost = [this] { SaveBeforeTheEnd(); };
}

TApplication::~TApplication() {
  // The forms go first, newest first, while the toolkit still exists.
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) delete it->data();
  forms_.clear();
  qt_->removeEventFilter(this);
  delete session_;
  qt_.reset();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {}

void TApplication::SetIcon(std::function<QIcon()> makeIcon) { makeIcon_ = std::move(makeIcon); }

void TApplication::SetDesktopFileName(const QString& name) {
  QGuiApplication::setDesktopFileName(name);
}

TForm* TApplication::MainForm() const { return mainForm_; }

void TApplication::SetTitle(const QString& title) {
  title_ = title;
  QGuiApplication::setApplicationDisplayName(title);
  for (const auto& form : forms_)
    if (form) form->setWindowTitle(title);
}

void TApplication::AddForm(TForm* form) {
  const bool main = !mainForm_;
  // A new main form begins a new run, before its creation handler: an end asked for while that
  // handler runs (its failure box open at the first start) is for this run, and stands.
  if (main) {
    terminated_ = false;
    endSessionApproved_ = false;
  }
  form->setWindowTitle(title_);
  form->DoCreate();
  forms_.emplace_back(form);
  if (main) mainForm_ = form;
}

void TApplication::Run() {
  // Termination may have been asked for before the loop runs, by a signal during start-up.
  if (!mainForm_ || terminated_) return;
  mainForm_->ShowAtStart();
  qt_->exec();
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::exit(0);
}

bool TApplication::Invoke(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const Exception& e) {
    ShowException(e.Message());
  } catch (const std::bad_alloc&) {
    ShowException(SOutOfMemory);
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException("Unknown failure");
  }
  return false;
}

void TApplication::PaintFailed(QWidget* control, std::exception_ptr failure) noexcept {
  try {
    if (failedPaints_.count(control)) return;
    auto& forget = failedPaints_[control];
    if (control)
      forget = connect(control, &QObject::destroyed, this,
                       [this, control] { failedPaints_.erase(control); });
    QMetaObject::invokeMethod(
        this, [this, failure] { Invoke([&] { std::rethrow_exception(failure); }); },
        Qt::QueuedConnection);
  } catch (...) {
    // Not even the report could be made: the control shows what it could draw.
  }
}

void TApplication::PaintSucceeded(QWidget* control, const QPaintEvent* event) noexcept {
  auto it = failedPaints_.find(control);
  if (it == failedPaints_.end()) return;
  try {
    // A part drawn well says nothing of the part that failed.
    if (event && control && !(QRegion(control->rect()) - event->region()).isEmpty()) return;
  } catch (...) {
    return;
  }
  disconnect(it->second);
  failedPaints_.erase(it);
}

void TApplication::ShowException(std::string_view message) {
  if (displayLost_) {
    // No box can be shown any more: the failure goes where the session's log is.
    std::fprintf(stderr, "%s: %s\n", qPrintable(title_), ErrorBoxText(message).c_str());
    return;
  }
  QWidget* parent = QApplication::activeWindow();
  if (!parent && mainForm_ && mainForm_->isVisible()) parent = mainForm_;
  ShowMessageBox(parent, {title_, FromAnsi(ErrorBoxText(message)), QMessageBox::Critical,
                          QMessageBox::Ok});
}

bool TApplication::QueryEndSession() {
  // A query already running (its box open) answers for this one too.
  if (queryingEndSession_) return false;
  queryingEndSession_ = true;
  endSessionApproved_ = mainForm_ && mainForm_->CloseQuery();
  queryingEndSession_ = false;
  return endSessionApproved_ || !mainForm_;
}

void TApplication::SaveBeforeTheEnd() {
  if (!mainForm_ || terminated_) return;
  displayLost_ = true;
  const QByteArray title = title_.toLocal8Bit();
  if (endSessionApproved_) {
    std::fprintf(stderr, "%s: the display connection was lost; everything was saved already.\n",
                 title.constData());
    return;
  }
  std::fprintf(stderr, "%s: the display connection was lost; saving before the end.\n",
               title.constData());
  ForgetCommittedFiles();
  if (!mainForm_->CloseQuery()) {
    std::fprintf(stderr, "%s: nothing was saved.\n", title.constData());
    return;
  }
  const std::vector<std::string> files = CommittedFiles();
  if (files.empty()) std::fprintf(stderr, "%s: nothing needed saving.\n", title.constData());
  for (const std::string& file : files)
    std::fprintf(stderr, "%s: saved %s\n", title.constData(), file.c_str());
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
  // Nothing in a window shows the icon, and making it is a good part of what a start costs: it
  // is made once the first frame has been drawn.
  if (makeIcon_ && event->type() == QEvent::Paint) {
    QMetaObject::invokeMethod(
        this, [make = std::move(makeIcon_)] { QApplication::setWindowIcon(make()); },
        Qt::QueuedConnection);
    makeIcon_ = nullptr;
  }
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
    case QEvent::Wheel:
      // The user works on: the session went on after its end was approved (another program
      // refused), and it is a normal session again.
      endSessionApproved_ = false;
      break;
    case QEvent::Quit:
      if (watched != qt_.get()) break;
      // When the session ends after the close query has answered yes, the toolkit asks to quit;
      // nothing changed since, so the loop simply ends. Any other quit is a close like the
      // others: the close query runs, and a refusal keeps the program going.
      if (endSessionApproved_ || !mainForm_ || mainForm_->CloseQuery()) {
        Terminate();
      }
      return true;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
