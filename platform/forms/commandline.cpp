#include "commandline.h"

#include <algorithm>
#include <string_view>

namespace {

// The toolkit's own options (QGuiApplication, QApplication and the X11 plugin), which it takes
// off the command line itself: those followed by a value, and those that stand alone. Each may
// also be written with two dashes, and those with a value as -option=value.
constexpr std::string_view kWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "name",          "visual",  "qmljsdebugger"};
constexpr std::string_view kAlone[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

template <std::size_t N>
bool Among(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, const TCommandLine& line,
                                     std::FILE* out, std::FILE* err) {
  const auto refuse = [&](const std::string& why) {
    std::fprintf(err, "%s: %s (try %s --help)\n", line.program.c_str(), why.c_str(),
                 line.program.c_str());
    return 2;
  };
  // The questions are answered wherever they stand, before anything else is looked at.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(line.help.c_str(), out);
      return 0;
    }
    if (arg == "--version") {
      std::fprintf(out, "%s\n", line.version.c_str());
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-')
      return refuse("it takes no arguments: '" + std::string(arg) + "'");
    std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
    const auto equals = name.find('=');
    const bool hasValue = equals != std::string_view::npos;
    name = name.substr(0, equals);
    if (Among(kWithValue, name)) {
      if (!hasValue && ++i >= argc)
        return refuse("option '" + std::string(arg) + "' needs a value");
      continue;
    }
    if (!Among(kAlone, name) || hasValue)
      return refuse("unknown option '" + std::string(arg) + "'");
  }
  return std::nullopt;
}
