#pragma once

#include <cstdio>
#include <optional>
#include <string>

// What a program does with its command line before the toolkit starts: the two standard
// questions are answered, the toolkit's own options (-platform, -display, -style ...) are left
// for the toolkit, and anything else is refused, so that a mistyped option never starts the
// program in the wrong place.
struct TCommandLine {
  std::string program;  // the name used in messages
  std::string version;  // printed by --version
  std::string help;     // printed by --help
};

// The exit status when the program is to end at once: 0 after --help or --version (printed to
// `out`), 2 after an argument it does not take (one line to `err`); nullopt to go on.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, const TCommandLine& line,
                                     std::FILE* out, std::FILE* err);
