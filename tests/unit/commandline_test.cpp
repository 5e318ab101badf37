// The command line before the toolkit starts: the two questions answered, the toolkit's options
// left for it, anything else refused with one line and status 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/commandline.h"
#include "helpers.h"

namespace {

using testhelpers::PrintTo;

// Each case runs the command line with these arguments; a status of nullopt means the line was
// left for the toolkit and the program goes on, any other value is the exit status
// AnswerCommandLine returns. out and err are the whole texts expected on each stream, empty when
// nothing may be written there.
struct ArgumentsCase {
  const char* name;
  std::vector<const char*> arguments;  // after the program's name
  std::optional<int> status;
  std::string out, err;
};

class CommandLineTest : public testing::TestWithParam<ArgumentsCase> {};

// The stream's position is at the end after writing, so it is rewound first; fread returns 0 at
// the end, which ends the loop.
std::string Drain(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
  return text;
}

TEST_P(CommandLineTest, IsAnsweredOrLeftForTheToolkit) {
  // The name goes into every refusal, the version text is printed with a newline added, and the
  // help text is printed exactly as given.
  const TCommandLine line{"prog", "Prog 1.0", "help text\n"};
  // argv[0] is the program's name, as main receives it, so the cases list only what follows.
  std::vector<const char*> argv{"prog"};
  argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  // Answers go to these temporary files so that both streams can be read back and compared byte
  // for byte.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  // Stops the test before a null stream could reach AnswerCommandLine.
  ASSERT_TRUE(out && err);
  EXPECT_EQ(AnswerCommandLine(static_cast<int>(argv.size()), argv.data(), line, out, err),
            GetParam().status);
  EXPECT_EQ(Drain(out), GetParam().out);
  EXPECT_EQ(Drain(err), GetParam().err);
  std::fclose(out);
  std::fclose(err);
}

// A question wins wherever it stands, even after an unknown option, so the whole line is searched
// for one before anything is refused. An option such as -display takes the next word as its value
// and is refused when none follows, while -reverse takes none, so -reverse=1 is unknown. The name
// generator gives each case its name, which must be a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(
        ArgumentsCase{"none", {}, std::nullopt, "", ""},
        ArgumentsCase{"help", {"--help"}, 0, "help text\n", ""},
        ArgumentsCase{"short_help", {"-h"}, 0, "help text\n", ""},
        ArgumentsCase{"version", {"--version"}, 0, "Prog 1.0\n", ""},
        ArgumentsCase{
            "help_after_a_toolkit_option", {"-platform", "xcb", "--help"}, 0, "help text\n", ""},
        ArgumentsCase{"help_after_an_unknown_one", {"--bogus", "--version"}, 0, "Prog 1.0\n", ""},
        ArgumentsCase{"toolkit_options",
                      {"-platform", "offscreen", "-display", ":1", "-reverse"},
                      std::nullopt,
                      "",
                      ""},
        ArgumentsCase{"toolkit_options_with_equals",
                      {"-style=fusion", "--qwindowtitle", "x"},
                      std::nullopt,
                      "",
                      ""},
        ArgumentsCase{"unknown_option",
                      {"--bogus"},
                      2,
                      "",
                      "prog: unknown option '--bogus' (try prog --help)\n"},
        ArgumentsCase{"value_missing",
                      {"-display"},
                      2,
                      "",
                      "prog: option '-display' needs a value (try prog --help)\n"},
        ArgumentsCase{"a_value_on_an_option_without_one",
                      {"-reverse=1"},
                      2,
                      "",
                      "prog: unknown option '-reverse=1' (try prog --help)\n"},
        ArgumentsCase{"a_file_name",
                      {"notes.txt"},
                      2,
                      "",
                      "prog: it takes no arguments: 'notes.txt' (try prog --help)\n"},
        ArgumentsCase{
            "a_lone_dash", {"-"}, 2, "", "prog: it takes no arguments: '-' (try prog --help)\n"}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

}  // namespace
