#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// What ends a program's session from outside its windows, on a Unix desktop:
// - the ending signals SIGTERM (the session's end, kill), SIGHUP (a closed terminal) and SIGINT
//   (Ctrl+C): their handler only wakes the event loop, which then calls OnEndingSignal; several
//   signals before it runs make one call;
// - the loss of the display connection, after which the toolkit ends the process at once:
//   OnDisplayLost is called on the user-interface thread just before that end, when no window
//   can be shown any more. It is also called when the process is ended by exit() while the
//   watcher lives, for whatever reason.
class TSessionWatcher : public QObject {
  Q_OBJECT

 public:
  explicit TSessionWatcher(QObject* parent = nullptr);
  ~TSessionWatcher() override;

  std::function<void()> OnEndingSignal;
  std::function<void()> OnDisplayLost;

  // Runs OnDisplayLost once, on the user-interface thread: directly when called there, else by
  // handing it over and waiting a while for it.
  void DisplayLost();

 private:
  void TakeSignals();

  int readFd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  bool displayLostHandled_ = false;
};
