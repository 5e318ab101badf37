// What the unit tests of the rows and the list files share: bytes of a file, rows of a list, and
// a body run in a child process.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/forms/classes.h"
#include "platform/system/files.h"

namespace testhelpers {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::vector<std::string> RowsOf(const TStrings& s) {
  std::vector<std::string> rows;
  for (int i = 0; i < s.Count(); ++i) rows.emplace_back(s[i]);
  return rows;
}

// Runs the function in a child process and returns its exit code, or 128 + the signal.
inline int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A parameterised test's case prints as its name, so that a failure names the case rather than
// its bytes. Each test file brings it in with `using testhelpers::PrintTo;` beside its cases.
template <class Case>
requires requires(const Case& c) {
  std::string_view(c.name);
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// A test in a scratch folder of its own, which is the current directory while it runs. Whatever
// a test did to the folder's permissions or the save's fault hook is undone afterwards.
class ScratchFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/brenvik-test-XXXXXX";
    dir_ = mkdtemp(pattern);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    setenv("PWD", dir_.c_str(), 1);
  }
  void TearDown() override {
    SetReplaceFaultForTesting({});
    std::filesystem::current_path(old_);
    std::error_code ignored;
    std::filesystem::permissions(dir_, std::filesystem::perms::all, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }
  // The full path of a name in the folder.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The names in the folder, sorted: to show that nothing was left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir_, old_;
};

}  // namespace testhelpers
