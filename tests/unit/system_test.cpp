// The shell launch, with stand-in programs on the PATH.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/system/shell.h"

namespace fs = std::filesystem;

namespace {

class StandInPrograms : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern has to be a writable array
    // rather than a string literal.
    char pattern[] = "/tmp/brenvik-bin-XXXXXX";
    bin_ = mkdtemp(pattern);
    const char* path = std::getenv("PATH");
    // An unset PATH is kept as an empty string so that TearDown has a value to put back.
    oldPath_ = path ? path : "";
    // Prepending the temporary directory makes its scripts shadow any real program of the same
    // name, and the final 1 overwrites the existing value.
    setenv("PATH", (bin_.string() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(bin_);
  }
  // Writes a shell script under the given name and makes it runnable, so a lookup through PATH
  // finds it first.
  void Program(const std::string& name, const std::string& script) {
    const fs::path file = bin_ / name;
    std::ofstream(file) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(file, fs::perms::owner_all);
  }
  std::string Log() const {
    std::ifstream in(bin_ / "log");
    // If the script has not created the log yet, the stream fails and this returns an empty
    // string, which WaitForLog reads as not written.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Waits a while for a detached program to have written its log.
  std::string WaitForLog() const {
    // Polls at most 100 times at 20 ms, about two seconds, then returns whatever is there,
    // possibly still empty.
    for (int i = 0; i < 100 && Log().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Log();
  }

  fs::path bin_;
  std::string oldPath_;
};

TEST_F(StandInPrograms, TheExplorerCommandOpensTheAddressWithTheDesktopsOpener) {
  Program("xdg-open", "echo \"$@\" > " + (bin_ / "log").string());
  // A result above 31 means the start succeeded; the command keeps the doubled space before the
  // address.
  EXPECT_GT(WinExec("explorer.exe  http://tamsel.example.com/", 5), 31u);
  EXPECT_EQ(WaitForLog(), "http://tamsel.example.com/\n");
}

TEST_F(StandInPrograms, TheLaunchDoesNotWaitForTheProgram) {
  Program("xdg-open", "sleep 5; echo late > " + (bin_ / "log").string());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_GT(WinExec("explorer.exe  http://tamsel.example.com/", 5), 31u);
  // Returning well under the script's five-second sleep shows the call did not wait for the
  // program to finish.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  // Read once without waiting, so the late write cannot have happened yet.
  EXPECT_EQ(Log(), "");
}

TEST_F(StandInPrograms, AFailedStartIsOnlyAnErrorNumber) {
  setenv("PATH", bin_.c_str(), 1);  // no opener anywhere
  // With no opener found the call just returns 2, and an empty command line gives the same number.
  EXPECT_EQ(WinExec("explorer.exe  http://tamsel.example.com/", 5), 2u);
  EXPECT_EQ(WinExec("", 5), 2u);
}

}  // namespace
