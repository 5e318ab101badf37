#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// What the program knows about the desktop's input-method frameworks without talking to them.

enum class TInputMethodFramework { None, IBus, Fcitx5 };

// A system whose ANSI code page is a double-byte one: Chinese, Japanese or Korean.
bool DoubleByteSystem();

// The framework the desktop hands its programs' typing to: the one QT_IM_MODULE names, else the
// one XMODIFIERS or GTK_IM_MODULE names.
TInputMethodFramework NamedInputMethodFramework();

// The address of IBus's own bus: IBUS_ADDRESS, else the one in the file ibus-daemon writes for
// this display (IBUS_ADDRESS_FILE, or ~/.config/ibus/bus/<machine-id>-<host>-<display>), as long
// as the daemon that wrote it still runs. Empty when IBus does not run.
std::string IBusAddress();

// The file name under ~/.config/ibus/bus/ for a display, as IBus builds it.
std::string IBusAddressFileName(std::string_view machineId, std::string_view display,
                                std::string_view waylandDisplay);

// The address in an address file's text, when its daemon is alive (as told by isAlive).
std::string IBusAddressFromFile(std::string_view text, bool (*isAlive)(pid_t));

// An input method as the framework lists it.
struct TInputMethodEngine {
  std::string id;
  std::string name;        // as the framework shows it
  std::string nativeName;  // in the input method's own language, where the framework has one
};

// The ids of this framework's engines that stand for an input method of the original system.
std::vector<std::string> EquivalentIds(TInputMethodFramework framework);

// The installed input method that stands for a requested one: the first whose id or either name
// equals the request (letter case ignored); else, for a name the program's original system gives
// an input method, this framework's engine of the same kind, found by its id or its Chinese name.
std::optional<std::string> MatchInputMethod(TInputMethodFramework framework,
                                            const std::vector<TInputMethodEngine>& installed,
                                            std::string_view request);
