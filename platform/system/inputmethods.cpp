/*
 * Guesses the desktop's input-method setup from the environment, the locale and files alone, with
 * no bus connection. NamedInputMethodFramework reads three environment variables in a fixed order.
 * IBusAddress tries IBUS_ADDRESS first, then reads an address file whose name it builds from the
 * machine id and the display, and keeps the address only while the daemon's pid answers signal 0.
 * MatchInputMethod and EquivalentIds both read one static table that maps a request onto each
 * framework's engine ids and names.
 */
#include "inputmethods.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "codepage.h"

namespace {

// A substring test, so "@im=ibus" or "fcitx5" counts; an unset variable mentions nothing.
bool Mentions(const char* variable, const char* framework) {
  const char* value = std::getenv(variable);
  return value && std::strstr(value, framework);
}

// IBus is tested first, so a value naming both gives IBus.
TInputMethodFramework Named(const char* variable) {
  if (Mentions(variable, "ibus")) return TInputMethodFramework::IBus;
  if (Mentions(variable, "fcitx")) return TInputMethodFramework::Fcitx5;
  return TInputMethodFramework::None;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Strips every byte up to and including space from both ends, e.g. " abc\n" gives "abc".
std::string Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  return std::string(s);
}

// D-Bus's id of this machine, which IBus puts in its file names.
std::string MachineId() {
  // The first file with non-blank contents wins; with neither, the id is empty.
  for (const char* file : {"/var/lib/dbus/machine-id", "/etc/machine-id"})
    if (std::string id = Trimmed(ReadFile(file)); !id.empty()) return id;
  return {};
}

std::string ConfigHome() {
  // A relative XDG_CONFIG_HOME is ignored; with HOME unset as well, the result is "/.config".
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
    return config;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config";
}

// Signal 0 only probes: success or EPERM (another user's process) both mean the pid exists, while
// pid 0 never counts as alive.
bool Alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Only ASCII A to Z are lowered; UTF-8 bytes stay as they are, so non-Latin names must match
// exactly.
std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// The input methods of the original system that this one has an engine of the same kind for.
struct TEquivalent {
  std::string_view request;
  std::vector<std::string_view> ibusIds;
  std::vector<std::string_view> fcitx5Ids;
  std::vector<std::string_view> chineseNames;
};

const std::vector<TEquivalent>& Equivalents() {
  static const std::vector<TEquivalent> table{
      {"中文 (简体) - 全拼", {"libpinyin", "pinyin"}, {"pinyin"}, {"智能拼音", "拼音", "全拼"}},
  };
  return table;
}

}  // namespace

bool DoubleByteSystem() {
  // nullptr only queries the current LC_CTYPE, so the answer follows whatever locale the program
  // set; "zh_CN.UTF-8" matches by its prefix.
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  const std::string name = ctype ? ctype : "";
  for (const char* language : {"zh", "ja", "ko"})
    if (name.rfind(language, 0) == 0) return true;
  for (const char* codeSet : {"GB2312", "GBK", "GB18030", "BIG5", "BIG5-HKSCS", "EUC-JP",
                              "SHIFT_JIS", "EUC-KR", "EUC-TW"})
    if (AnsiCodeSet() == codeSet) return true;
  return false;
}

TInputMethodFramework NamedInputMethodFramework() {
  // The first variable that names a known framework decides, even if a later one names another.
  for (const char* variable : {"QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE"})
    if (const TInputMethodFramework framework = Named(variable);
        framework != TInputMethodFramework::None)
      return framework;
  return TInputMethodFramework::None;
}

std::string IBusAddressFileName(std::string_view machineId, std::string_view display,
                                std::string_view waylandDisplay) {
  std::string host = "unix";
  std::string number = "0";
  // WAYLAND_DISPLAY wins outright: "wayland-0" gives "<id>-unix-wayland-0".
  if (!waylandDisplay.empty()) {
    number = waylandDisplay;
  } else if (const auto colon = display.find(':'); colon != std::string_view::npos) {
    if (colon > 0) host = display.substr(0, colon);
    // The number stops at the screen dot: "host:1.0" gives host "host" and number "1"; with no
    // dot, find returns npos and substr keeps the rest.
    number = display.substr(colon + 1, display.find('.', colon + 1) - colon - 1);
  }
  return std::string(machineId) + "-" + host + "-" + number;
}

std::string IBusAddressFromFile(std::string_view text, bool (*isAlive)(pid_t)) {
  std::string address;
  pid_t pid = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // A later IBUS_ADDRESS= line overrides an earlier one; any other line is skipped.
    if (line.rfind("IBUS_ADDRESS=", 0) == 0) address = Trimmed(line.substr(13));
    if (line.rfind("IBUS_DAEMON_PID=", 0) == 0) pid = std::atoi(Trimmed(line.substr(16)).c_str());
  }
  // A file with no pid line leaves pid at 0, so a file left behind by a daemon that is gone gives
  // an empty address.
  return isAlive(pid) ? address : std::string();
}

std::string IBusAddress() {
  if (const char* address = std::getenv("IBUS_ADDRESS"); address && *address) return address;
  std::string file;
  if (const char* named = std::getenv("IBUS_ADDRESS_FILE"); named && *named) {
    file = named;
  } else {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    file = ConfigHome() + "/ibus/bus/" +
           IBusAddressFileName(MachineId(), display ? display : "", wayland ? wayland : "");
  }
  return IBusAddressFromFile(ReadFile(file), Alive);
}

// Any framework other than IBus, None included, gets the Fcitx5 ids.
std::vector<std::string> EquivalentIds(TInputMethodFramework framework) {
  std::vector<std::string> ids;
  for (const TEquivalent& equivalent : Equivalents())
    for (std::string_view id :
         framework == TInputMethodFramework::IBus ? equivalent.ibusIds : equivalent.fcitx5Ids)
      ids.emplace_back(id);
  return ids;
}

std::optional<std::string> MatchInputMethod(TInputMethodFramework framework,
                                            const std::vector<TInputMethodEngine>& installed,
                                            std::string_view request) {
  const std::string wanted = Lowered(request);
  // An empty request matches nothing, not even an engine with an empty name.
  if (wanted.empty()) return std::nullopt;
  for (const TInputMethodEngine& engine : installed)
    if (Lowered(engine.id) == wanted || Lowered(engine.name) == wanted ||
        Lowered(engine.nativeName) == wanted)
      return engine.id;
  // Reached only for a request named in the table: its ids are tried in table order, then its
  // Chinese names, compared with letter case kept.
  for (const TEquivalent& equivalent : Equivalents()) {
    if (Lowered(equivalent.request) != wanted) continue;
    const auto& ids =
        framework == TInputMethodFramework::IBus ? equivalent.ibusIds : equivalent.fcitx5Ids;
    for (std::string_view id : ids)
      for (const TInputMethodEngine& engine : installed)
        if (engine.id == id) return engine.id;
    for (std::string_view name : equivalent.chineseNames)
      for (const TInputMethodEngine& engine : installed)
        if (engine.name == name || engine.nativeName == name) return engine.id;
  }
  return std::nullopt;
}
