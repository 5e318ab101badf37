/*
 * Turns ending signals and a lost display connection into callbacks that run on the user-interface
 * thread. The constructor points SIGTERM, SIGHUP and SIGINT at a handler that writes one byte into
 * a socket pair, and a socket notifier on the other end calls TakeSignals from the event loop. It
 * also puts OnMessage in front of the previous message handler, and registers AtExit. File-scope
 * globals hold the write end, the old actions, the handler and the live watcher, so one watcher is
 * meant to exist at a time.
 */
#include "session.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

int signalWriteFd = -1;
// Indexed like kEndingSignals; the destructor puts these actions back.
struct sigaction previousActions[std::size(kEndingSignals)];
TSessionWatcher* watcher = nullptr;
QtMessageHandler previousHandler = nullptr;

// Only what is safe in a signal handler: one byte into the socket, errno kept.
void OnSignal(int signal) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  (void)!write(signalWriteFd, &byte, 1);
  errno = saved;
}

// The toolkit's platform plugins say this just before they end the process because the
// connection to the display server broke.
bool TellsOfALostDisplay(const QString& message) {
  return message.startsWith(QLatin1String("The X11 connection broke")) ||
         message.startsWith(QLatin1String("The Wayland connection broke")) ||
         message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (previousHandler)
    previousHandler(type, context, message);
  else
    qt_message_output(type, context, message);
  // The message is passed on to the earlier handler first, so it is still printed before
  // DisplayLost runs.
  if (watcher && type != QtDebugMsg && type != QtInfoMsg && TellsOfALostDisplay(message))
    watcher->DisplayLost();
}

void AtExit() {
  // A process that exits while a watcher lives still runs the display-lost handler;
  // displayLostHandled_ keeps it to one run.
  if (watcher) watcher->DisplayLost();
}

}  // namespace

TSessionWatcher::TSessionWatcher(QObject* parent) : QObject(parent) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) == 0) {
    readFd_ = fds[0];
    signalWriteFd = fds[1];
    notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TSessionWatcher::TakeSignals);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
      sigaction(kEndingSignals[i], &action, &previousActions[i]);
  }
  watcher = this;
  previousHandler = qInstallMessageHandler(OnMessage);
  // Static, so AtExit is registered once however many watchers are built.
  static const bool registered = std::atexit(AtExit) == 0;
  (void)registered;
}

TSessionWatcher::~TSessionWatcher() {
  qInstallMessageHandler(previousHandler);
  previousHandler = nullptr;
  watcher = nullptr;
  if (readFd_ < 0) return;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    sigaction(kEndingSignals[i], &previousActions[i], nullptr);
  delete notifier_;
  close(readFd_);
  close(signalWriteFd);
  signalWriteFd = -1;
}

void TSessionWatcher::TakeSignals() {
  unsigned char bytes[64];
  // The socket is non-blocking, so the loop stops once it is empty; several signals collapse into
  // one OnEndingSignal call.
  while (read(readFd_, bytes, sizeof bytes) > 0) {
  }
  if (OnEndingSignal) OnEndingSignal();
}

void TSessionWatcher::DisplayLost() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    if (displayLostHandled_) return;
    displayLostHandled_ = true;
    if (OnDisplayLost) OnDisplayLost();
    return;
  }
  // Another thread noticed (a platform plugin's event thread): the lists belong to the
  // user-interface thread, which saves them while this one waits, but not forever.
  auto done = std::make_shared<QSemaphore>();
  QMetaObject::invokeMethod(this, [this, done] {
    DisplayLost();
    done->release();
  }, Qt::QueuedConnection);
  // Waits at most 10000 ms; after that this thread goes on whether or not the handler ran.
  done->tryAcquire(1, 10000);
}
