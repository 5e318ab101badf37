// Finding the desktop's input-method framework and the input method that stands for a request.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/system/codepage.h"
#include "platform/system/inputmethods.h"
#include "helpers.h"

namespace fs = std::filesystem;

namespace {

using testhelpers::PrintTo;

using Framework = TInputMethodFramework;
// A request by the name another system gives an input method; several cases expect it to lead to a
// different engine depending on the framework.
const std::string kFullPinyin = "中文 (简体) - 全拼";

// what describes the case and is streamed with a failure: the struct has no name member, so the
// shared PrintTo does not apply to it. installed is in the order the framework lists them;
// expected is nullopt when no engine stands for the request.
struct MatchCase {
  const char* what;
  Framework framework;
  std::vector<TInputMethodEngine> installed;
  std::string request;
  std::optional<std::string> expected;
};

class MatchInputMethodTest : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchInputMethodTest, FindsTheEngineThatStandsForTheRequest) {
  const MatchCase& c = GetParam();
  // MatchInputMethod returns the id of the chosen engine.
  EXPECT_EQ(MatchInputMethod(c.framework, c.installed, c.request), c.expected) << c.what;
}

// The fields are id, name and a second, Chinese name, matched by the case "an engine found by its
// Chinese name"; kIBusPinyin and kFcitxPinyin share the id "pinyin" but only the second has that
// third field.
const TInputMethodEngine kUs{"xkb:us::eng", "English (US)", ""};
const TInputMethodEngine kLibpinyin{"libpinyin", "Intelligent Pinyin", ""};
const TInputMethodEngine kIBusPinyin{"pinyin", "Pinyin", ""};
const TInputMethodEngine kKeyboardUs{"keyboard-us", "English (US)", ""};
const TInputMethodEngine kFcitxPinyin{"pinyin", "Pinyin", "拼音"};
const TInputMethodEngine kShuangpin{"shuangpin", "Shuangpin", "双拼"};
const TInputMethodEngine kMozc{"mozc", "Mozc", ""};

// The cases fix the order of choice: an engine whose own name is the request comes first; then the
// framework's own mapping (on IBus libpinyin, else the older pinyin engine; on Fcitx 5 pinyin, so
// a libpinyin id there is not taken); then an engine with the matching Chinese name. Names and ids
// are compared without letter case, and an empty request matches nothing, not even an engine whose
// fields are all empty.
INSTANTIATE_TEST_SUITE_P(
    Requests, MatchInputMethodTest,
    testing::Values(
        MatchCase{"IBus: the Windows name means libpinyin", Framework::IBus, {kUs, kLibpinyin},
                  kFullPinyin, "libpinyin"},
        MatchCase{"IBus: libpinyin before the older pinyin engine", Framework::IBus,
                  {kIBusPinyin, kUs, kLibpinyin}, kFullPinyin, "libpinyin"},
        MatchCase{"IBus: the older pinyin engine alone", Framework::IBus, {kUs, kIBusPinyin},
                  kFullPinyin, "pinyin"},
        MatchCase{"Fcitx 5: the Windows name means pinyin", Framework::Fcitx5,
                  {kKeyboardUs, kShuangpin, kFcitxPinyin}, kFullPinyin, "pinyin"},
        MatchCase{"Fcitx 5 has no libpinyin engine", Framework::Fcitx5,
                  {kKeyboardUs, {"libpinyin", "Something else", ""}}, kFullPinyin, std::nullopt},
        MatchCase{"an engine found by its Chinese name",
                  Framework::Fcitx5,
                  {kKeyboardUs, {"cloud-pinyin", "Cloud", "拼音"}},
                  kFullPinyin,
                  "cloud-pinyin"},
        MatchCase{"an engine that carries the Windows name itself comes first", Framework::IBus,
                  {kLibpinyin, {"quanpin", "中文 (简体) - 全拼", ""}}, kFullPinyin, "quanpin"},
        MatchCase{"names are compared without letter case", Framework::IBus, {kUs, kLibpinyin},
                  "intelligent PINYIN", "libpinyin"},
        MatchCase{"ids are requests too", Framework::Fcitx5, {kKeyboardUs, kMozc}, "MOZC",
                  "mozc"},
        MatchCase{"no full-pinyin engine installed", Framework::IBus, {kUs, kMozc}, kFullPinyin,
                  std::nullopt},
        MatchCase{"another Windows input method has no stand-in", Framework::IBus,
                  {kUs, kLibpinyin}, "中文 (简体) - 郑码", std::nullopt},
        MatchCase{"nothing installed", Framework::Fcitx5, {}, kFullPinyin, std::nullopt},
        MatchCase{"an empty request", Framework::IBus, {kUs, {"", "", ""}}, "", std::nullopt}));

struct FileNameCase {
  const char* display;
  const char* wayland;
  const char* expected;
};

class IBusAddressFileNameTest : public testing::TestWithParam<FileNameCase> {};

// "0123abcd" is the machine id, the first part of every name.
TEST_P(IBusAddressFileNameTest, NamesTheFileAsIBusDoes) {
  const FileNameCase& c = GetParam();
  EXPECT_EQ(IBusAddressFileName("0123abcd", c.display, c.wayland), c.expected)
      << c.display << " " << c.wayland;
}

// The screen number after a dot is dropped (":1.0" gives 1), a host before the colon takes the
// place of "unix", an empty display counts as ":0", and a Wayland name, when set, takes the place
// of the display number.
INSTANTIATE_TEST_SUITE_P(Displays, IBusAddressFileNameTest,
                         testing::Values(FileNameCase{":0", "", "0123abcd-unix-0"},
                                         FileNameCase{":12", "", "0123abcd-unix-12"},
                                         FileNameCase{":1.0", "", "0123abcd-unix-1"},
                                         FileNameCase{"remote:3.1", "", "0123abcd-remote-3"},
                                         FileNameCase{"", "", "0123abcd-unix-0"},
                                         FileNameCase{":1", "wayland-1",
                                                      "0123abcd-unix-wayland-1"}));

// Only pid 4242 counts as running, so the file's parsing is tested without a real daemon.
bool AliveStub(pid_t pid) { return pid == 4242; }

// An address counts only when the file has both the address line and the pid line and that pid is
// alive; the comment lines are skipped, and anything missing gives an empty address.
TEST(IBusAddressFileTest, TheAddressCountsOnlyWhileItsDaemonRuns) {
  const std::string header =
      "# This file is created by ibus-daemon, please do not modify it.\n"
      "# If the IBUS_ADDRESS environment variable is set, it will be used.\n";
  const std::string address = "unix:abstract=/tmp/ibus/dbus-x,guid=abc";
  EXPECT_EQ(IBusAddressFromFile(header + "IBUS_ADDRESS=" + address + "\nIBUS_DAEMON_PID=4242\n",
                                AliveStub),
            address);
  EXPECT_EQ(IBusAddressFromFile(header + "IBUS_ADDRESS=" + address + "\nIBUS_DAEMON_PID=4243\n",
                                AliveStub),
            "");
  EXPECT_EQ(IBusAddressFromFile(header + "IBUS_ADDRESS=" + address + "\n", AliveStub), "");
  EXPECT_EQ(IBusAddressFromFile(header + "IBUS_DAEMON_PID=4242\n", AliveStub), "");
  EXPECT_EQ(IBusAddressFromFile("", AliveStub), "");
}

// Runs with a scratch configuration directory and display, and puts the environment back.
class IBusAddressTest : public testing::Test {
 protected:
  // Each variable is saved and then cleared so the desktop session running the tests cannot decide
  // a result; XDG_CONFIG_HOME points the lookup at the scratch folder, and DISPLAY ":7" makes the
  // expected file end in "-unix-7".
  void SetUp() override {
    for (const char* name : kVariables)
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    for (const char* name : kVariables) unsetenv(name);
    char pattern[] = "/tmp/brenvik-ibus-XXXXXX";
    config_ = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    setenv("DISPLAY", ":7", 1);
    fs::create_directories(config_ / "ibus" / "bus");
  }
  // All are cleared first and only those that were set are put back, so a variable absent before
  // stays absent.
  void TearDown() override {
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    fs::remove_all(config_);
  }
  // The machine id comes from the first of the two files that yields a line, and the file is named
  // id-unix-7, as IBusAddressFileName names it for DISPLAY ":7".
  void WriteAddressFile(pid_t daemon) {
    std::string id;
    for (const char* file : {"/var/lib/dbus/machine-id", "/etc/machine-id"})
      if (id.empty()) std::getline(std::ifstream(file), id);
    std::ofstream(config_ / "ibus" / "bus" / (id + "-unix-7"))
        << "IBUS_ADDRESS=unix:abstract=/tmp/x\nIBUS_DAEMON_PID=" << daemon << "\n";
  }

  static constexpr const char* kVariables[] = {"IBUS_ADDRESS", "IBUS_ADDRESS_FILE",
                                               "XDG_CONFIG_HOME", "DISPLAY", "WAYLAND_DISPLAY"};
  std::vector<std::pair<std::string, std::string>> saved_;
  fs::path config_;
};

TEST_F(IBusAddressTest, TheDaemonsFileForThisDisplay) {
  // This process is alive for the whole test, so its pid makes the file count.
  WriteAddressFile(getpid());
  EXPECT_EQ(IBusAddress(), "unix:abstract=/tmp/x");
}

TEST_F(IBusAddressTest, AFileLeftByADaemonThatEndedIsNoAddress) {
  // A child that has ended and been waited for: its number belongs to nobody now.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  // The file names a pid that no running process has.
  WriteAddressFile(child);
  EXPECT_EQ(IBusAddress(), "");
}

TEST_F(IBusAddressTest, NoFileNoAddress) { EXPECT_EQ(IBusAddress(), ""); }

// IBUS_ADDRESS is used even though no address file exists.
TEST_F(IBusAddressTest, TheEnvironmentComesFirst) {
  setenv("IBUS_ADDRESS", "unix:path=/run/ibus", 1);
  EXPECT_EQ(IBusAddress(), "unix:path=/run/ibus");
}

// IBUS_ADDRESS_FILE names a file outside the bus folder; its pid is this process, so the address
// counts.
TEST_F(IBusAddressTest, ANamedFileInsteadOfTheDisplaysOne) {
  const fs::path file = config_ / "elsewhere";
  std::ofstream(file) << "IBUS_ADDRESS=unix:path=/run/other\nIBUS_DAEMON_PID=" << getpid() << "\n";
  setenv("IBUS_ADDRESS_FILE", file.c_str(), 1);
  EXPECT_EQ(IBusAddress(), "unix:path=/run/other");
}

// A null pointer means the variable is unset.
struct FrameworkCase {
  const char* qt;
  const char* xmodifiers;
  const char* gtk;
  Framework expected;
};

class NamedFrameworkTest : public testing::TestWithParam<FrameworkCase> {};

TEST_P(NamedFrameworkTest, TheFrameworkTheDesktopNames) {
  const FrameworkCase& c = GetParam();
  std::vector<std::pair<std::string, std::string>> saved;
  const char* names[] = {"QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE"};
  const char* values[] = {c.qt, c.xmodifiers, c.gtk};
  // Each variable's old value is saved before it is set or cleared.
  for (int i = 0; i < 3; ++i) {
    if (const char* old = std::getenv(names[i])) saved.emplace_back(names[i], old);
    if (values[i])
      setenv(names[i], values[i], 1);
    else
      unsetenv(names[i]);
  }
  // The environment is restored before the check, so a failure leaves it as it was.
  const Framework named = NamedInputMethodFramework();
  for (const char* name : names) unsetenv(name);
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  EXPECT_EQ(named, c.expected) << (c.qt ? c.qt : "-") << " " << (c.xmodifiers ? c.xmodifiers : "-")
                               << " " << (c.gtk ? c.gtk : "-");
}

// QT_IM_MODULE decides first, with both "fcitx" and "fcitx5" meaning Fcitx 5; without it
// XMODIFIERS decides, then GTK_IM_MODULE; names of any other method give None.
INSTANTIATE_TEST_SUITE_P(
    Environments, NamedFrameworkTest,
    testing::Values(FrameworkCase{"ibus", nullptr, nullptr, Framework::IBus},
                    FrameworkCase{"fcitx", nullptr, nullptr, Framework::Fcitx5},
                    FrameworkCase{"fcitx5", "@im=fcitx", "fcitx", Framework::Fcitx5},
                    // Qt's own choice decides where the program's typing goes.
                    FrameworkCase{"fcitx", "@im=ibus", "ibus", Framework::Fcitx5},
                    FrameworkCase{nullptr, "@im=ibus", nullptr, Framework::IBus},
                    FrameworkCase{nullptr, nullptr, "fcitx", Framework::Fcitx5},
                    FrameworkCase{"compose", "@im=none", "xim", Framework::None},
                    FrameworkCase{nullptr, nullptr, nullptr, Framework::None}));

struct LocaleCase {
  const char* locale;
  bool doubleByte;
};

class DoubleByteSystemTest : public testing::TestWithParam<LocaleCase> {};

// ResetAnsiCodePage is called after each locale change, before DoubleByteSystem and again after
// restoring, so that no code page worked out under one locale is kept under the other.
TEST_P(DoubleByteSystemTest, ChineseJapaneseAndKoreanLocalesOnly) {
  const LocaleCase& c = GetParam();
  const std::string old = std::setlocale(LC_ALL, nullptr);
  // A locale that is not installed fails the test; a failed setlocale changes nothing, so the old
  // locale is still in force.
  ASSERT_TRUE(std::setlocale(LC_ALL, c.locale)) << c.locale << " is not installed";
  ResetAnsiCodePage();
  const bool doubleByte = DoubleByteSystem();
  std::setlocale(LC_ALL, old.c_str());
  ResetAnsiCodePage();
  EXPECT_EQ(doubleByte, c.doubleByte) << c.locale;
}

// Both encodings of the Chinese locale count as double-byte; the C and English locales do not.
INSTANTIATE_TEST_SUITE_P(Locales, DoubleByteSystemTest,
                         testing::Values(LocaleCase{"zh_CN.UTF-8", true},
                                         LocaleCase{"zh_CN.GB18030", true},
                                         LocaleCase{"C.UTF-8", false},
                                         LocaleCase{"en_US.UTF-8", false}, LocaleCase{"C", false}));

}  // namespace
