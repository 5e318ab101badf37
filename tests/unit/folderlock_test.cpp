// Copies of the program take turns at saving in a folder by a lock file in it. A lock whose
// holder is gone never stops a save for long; one whose holder lives, or that cannot be a lock,
// is never taken away.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "helpers.h"
#include "lists/commands.h"
#include "lists/listfiles.h"
#include "platform/system/files.h"
#include "platform/system/folderlock.h"
#include "platform/system/paths.h"

namespace fs = std::filesystem;

namespace {

using testhelpers::PrintTo;

using testhelpers::ReadBytes;
using testhelpers::RowsOf;
using testhelpers::WriteBytes;

constexpr char kLock[] = ".brenvik-lock";

// A process that takes the folder's lock and keeps it until killed; or ends at once without
// letting it go, as a process killed in its save does.
pid_t HolderProcess(bool endAtOnce) {
  int ready[2];
  if (pipe(ready) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    const int dir = open(".", O_RDONLY | O_DIRECTORY);
    auto* lock = new TFolderLock(dir, "brenvik", std::chrono::seconds(1));
    if (!lock->Held()) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    if (endAtOnce) _exit(0);
    pause();
    _exit(0);
  }
  char c;
  if (read(ready[0], &c, 1) != 1) std::abort();
  close(ready[0]);
  close(ready[1]);
  return pid;
}

void Age(const char* name, int seconds) {
  struct stat st {};
  lstat(name, &st);
  const timespec times[2] = {{st.st_mtim.tv_sec - seconds, 0}, {st.st_mtim.tv_sec - seconds, 0}};
  utimensat(AT_FDCWD, name, times, AT_SYMLINK_NOFOLLOW);
}

std::string OtherHostsLock() {
  std::string text = folderlock::Holder();
  return "lock 1\nanother-host.example" + text.substr(text.find('\n', 7));
}

// The lists of one copy that moved a row to the completed list and is about to save.
class MovedRowTest : public testhelpers::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    WriteBytes("daiban.txt", "x\r\n");
    WriteBytes("wancheng.txt", "");
    LoadListFiles(files_);
    MoveItem(pending_, 0, completed_);
  }

  TStrings pending_, completed_;
  const std::vector<ListFile> files_{{"daiban.txt", &pending_}, {"wancheng.txt", &completed_}};
};

struct LockCase {
  const char* name;
  std::function<pid_t()> arrange;  // returns a process to end after the first save, or 0
  bool saved;                      // the first save goes through
  const char* failure;             // else its message, after the folder's path
};

class LockTest : public MovedRowTest, public testing::WithParamInterface<LockCase> {};

TEST_P(LockTest, ASaveFindingIt) {
  const std::vector<ListFile>& files = files_;
  const pid_t holder = GetParam().arrange();
  const auto before = Entries();
  if (GetParam().saved) {
    SaveListFiles(files);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"daiban.txt", "wancheng.txt"}));
  } else {
    try {
      SaveListFiles(files);
      ADD_FAILURE() << "saved";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "Cannot create file \"" + (dir_ / "").string() + GetParam().failure);
    }
    EXPECT_EQ(ReadBytes("daiban.txt"), "x\r\n");
    EXPECT_EQ(Entries(), before) << "what was in the lock's place was touched";
  }
  if (holder) {
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
  }
  // The holder has let go, or the user removed what was in the way: the next save goes through.
  fs::remove(kLock);
  SaveListFiles(files);
  EXPECT_EQ(ReadBytes("daiban.txt"), "");
  EXPECT_EQ(ReadBytes("wancheng.txt"), "x\r\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"daiban.txt", "wancheng.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LockTest,
    testing::Values(LockCase{"of_a_process_killed_in_its_save",
                             [] {
                               const pid_t pid = HolderProcess(true);
                               waitpid(pid, nullptr, 0);
                               return pid_t(0);
                             },
                             true, ""},
                    // Ended, but not yet collected by its parent.
                    LockCase{"of_a_zombie", [] { return HolderProcess(true); }, true, ""},
                    LockCase{"with_no_holder_named",
                             [] {
                               WriteBytes(kLock, "");
                               return pid_t(0);
                             },
                             true, ""},
                    LockCase{"of_another_host_long_untouched",
                             [] {
                               WriteBytes(kLock, OtherHostsLock());
                               Age(kLock, 600);
                               return pid_t(0);
                             },
                             true, ""},
                    LockCase{"of_a_living_process", [] { return HolderProcess(false); }, false,
                             "daiban.txt\". Resource temporarily unavailable"},
                    LockCase{"of_another_host_just_made",
                             [] {
                               WriteBytes(kLock, OtherHostsLock());
                               return pid_t(0);
                             },
                             false, "daiban.txt\". Resource temporarily unavailable"},
                    LockCase{"a_directory_in_its_place",
                             [] {
                               fs::create_directory(kLock);
                               return pid_t(0);
                             },
                             false, ".brenvik-lock\". File exists"},
                    LockCase{"a_link_in_its_place",
                             [] {
                               fs::create_symlink("daiban.txt", kLock);
                               return pid_t(0);
                             },
                             false, ".brenvik-lock\". File exists"}),
    [](const testing::TestParamInfo<LockCase>& info) { return info.param.name; });

// A process whose start time differs from the one its lock names is another process that got
// the same number: its lock is a dead holder's.
TEST(FolderLockJudgeTest, TellsTheHolderFromItsText) {
  const std::string mine = folderlock::Holder();
  EXPECT_EQ(folderlock::Judge(mine), folderlock::Verdict::Alive);
  std::string reused = mine;
  reused.insert(reused.size() - 1, "7");  // another start time
  EXPECT_EQ(folderlock::Judge(reused), folderlock::Verdict::Dead);
  EXPECT_EQ(folderlock::Judge(OtherHostsLock()), folderlock::Verdict::Unknown);
  // Lines: format, host, machine, boot, namespace, process, start.
  const auto withLine = [&](int line, const std::string& value) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < mine.size();) {
      const std::size_t end = mine.find('\n', at);
      lines.push_back(mine.substr(at, end - at));
      at = end + 1;
    }
    lines[static_cast<std::size_t>(line)] = value;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
  };
  const std::string otherBoot = "00000000-1111-2222-3333-444444444444";
  // This machine started again since: its holder is gone.
  EXPECT_EQ(folderlock::Judge(withLine(3, otherBoot)), folderlock::Verdict::Dead);
  // Another machine of the same name, on a shared folder, cannot be asked.
  EXPECT_EQ(folderlock::Judge(withLine(2, "ffffffffffffffffffffffffffffffff")),
            folderlock::Verdict::Unknown);
  EXPECT_EQ(folderlock::Judge("lock 1\n"), folderlock::Verdict::Unknown);
  EXPECT_EQ(folderlock::Judge(""), folderlock::Verdict::Unknown);
}

// A copy stopped in its save long enough for another to take its lock for dead does not go on
// writing: its save fails with nothing written, and the other's lock stays.
class LostLockTest : public MovedRowTest {};

TEST_F(LostLockTest, StopsTheSave) {
  const std::vector<ListFile>& files = files_;
  SetReplaceFaultForTesting([](ReplaceStep step) {
    if (step == ReplaceStep::Sync && fs::exists(kLock) && !fs::exists("taken")) {
      fs::remove(kLock);
      WriteBytes(kLock, folderlock::Holder());
      WriteBytes("taken", "");
    }
    return 0;
  });
  EXPECT_THROW(SaveListFiles(files), EFCreateError);
  SetReplaceFaultForTesting({});
  EXPECT_EQ(ReadBytes("daiban.txt"), "x\r\n");
  EXPECT_EQ(ReadBytes("wancheng.txt"), "");
  EXPECT_TRUE(fs::exists(kLock));
  EXPECT_EQ(RowsOf(completed_), std::vector<std::string>{"x"});
}

}  // namespace
