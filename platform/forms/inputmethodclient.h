#pragma once

#include <QString>

// The desktop's input-method framework (IBus or Fcitx 5) as an edit needs it: the edit only says
// when it wants its input method and when it is done with it; the client finds the framework and
// its input methods and switches them over D-Bus, without ever waiting for an answer.
class TInputMethodClient {
 public:
  virtual ~TInputMethodClient() = default;

  // Starts finding the framework and its input methods, once, and returns at once. In a
  // single-byte locale, or where no framework runs, nothing is started, now or later.
  virtual void Prepare() = 0;

  // The focused window's typing goes to the installed input method that stands for this name,
  // or to the start-up layout where none does; when the start-up layout already is that input
  // method, nothing is switched. A wish made before the framework has answered is carried out
  // when it does.
  virtual void Request(const QString& name) = 0;

  // The start-up layout again.
  virtual void Release() = 0;
};

// The desktop's client, or the stand-in a test put in its place.
TInputMethodClient& InputMethodClient();

// Puts a stand-in in the desktop's place; nullptr restores it.
void SetInputMethodClientForTesting(TInputMethodClient* client);
