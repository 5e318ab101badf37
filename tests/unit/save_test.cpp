// Saving both lists as one change, and what a save keeps of the files the user set up: their
// links, owners, permission bits, extended attributes and ACLs, also when the process is killed in
// the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <random>
#include <sched.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "helpers.h"
#include "lists/commands.h"
#include "lists/listfiles.h"
#include "platform/system/files.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using testhelpers::PrintTo;

using testhelpers::InChild;
using testhelpers::ReadBytes;
using testhelpers::RowsOf;
using testhelpers::WriteBytes;

std::string Lines(const std::string& prefix, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += prefix + std::to_string(i) + "\r\n";
  return text;
}

class SaveTest : public testhelpers::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    chmod(dir_.c_str(), 0777);  // for the saves run as another user
  }
  std::vector<ListFile> Files() { return {{"daiban.txt", &pending_}, {"wancheng.txt", &completed_}}; }
  void Start() { LoadListFiles(Files()); }

  TStrings pending_, completed_;
};

struct StepCase {
  const char* name;
  ReplaceStep step;
  bool bothNew;  // the change happened before the step failed
};

class OneChangeTest : public SaveTest, public testing::WithParamInterface<StepCase> {};

// A row moved between the lists is in exactly one file whatever step fails; the lists in memory
// stay as they were when nothing was written, and the next save writes both.
TEST_P(OneChangeTest, AFailureAtAnyStepWritesBothOrNeither) {
  WriteBytes("daiban.txt", "x\r\ny\r\n");
  WriteBytes("wancheng.txt", "");
  Start();
  MoveItem(pending_, 0, completed_);
  SetReplaceFaultForTesting([](ReplaceStep step) { return step == GetParam().step ? EIO : 0; });
  EXPECT_THROW(SaveListFiles(Files()), EStreamError);
  SetReplaceFaultForTesting({});
  if (GetParam().bothNew) {
    // What a failure after the change left, the next start finishes.
    RecoverFiles(kListFileTag, {"daiban.txt", "wancheng.txt"});
    EXPECT_EQ(ReadBytes("daiban.txt"), "y\r\n");
    EXPECT_EQ(ReadBytes("wancheng.txt"), "x\r\n");
  } else {
    EXPECT_EQ(ReadBytes("daiban.txt"), "x\r\ny\r\n");
    EXPECT_EQ(ReadBytes("wancheng.txt"), "");
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"daiban.txt", "wancheng.txt"}));
  EXPECT_EQ(RowsOf(pending_), std::vector<std::string>{"y"});
  EXPECT_EQ(RowsOf(completed_), std::vector<std::string>{"x"});
  SaveListFiles(Files());
  EXPECT_EQ(ReadBytes("daiban.txt"), "y\r\n");
  EXPECT_EQ(ReadBytes("wancheng.txt"), "x\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, OneChangeTest,
    testing::Values(StepCase{"create_temporary", ReplaceStep::CreateTemporary, false},
                    StepCase{"write", ReplaceStep::Write, false},
                    StepCase{"sync", ReplaceStep::Sync, false},
                    StepCase{"set_attributes", ReplaceStep::SetAttributes, false},
                    StepCase{"record", ReplaceStep::Record, false},
                    StepCase{"rename", ReplaceStep::Rename, true},
                    StepCase{"sync_directory", ReplaceStep::SyncDirectory, true}),
    [](const testing::TestParamInfo<StepCase>& info) { return info.param.name; });

// Rows moved one way only: the list that gains them takes its new file first, so that a row is in
// a file at every moment, even before the next start finishes a change cut short between the two
// files. Both ways round.
TEST_F(SaveTest, TheListThatGainsRowsIsReplacedFirst) {
  for (const bool toCompleted : {true, false}) {
    WriteBytes("daiban.txt", toCompleted ? "x\r\ny\r\n" : "");
    WriteBytes("wancheng.txt", toCompleted ? "" : "x\r\ny\r\n");
    TStrings pending, completed;
    std::vector<ListFile> files{{"daiban.txt", &pending}, {"wancheng.txt", &completed}};
    LoadListFiles(files);
    if (toCompleted)
      MoveItem(pending, 0, completed);
    else
      MoveItem(completed, 0, pending);
    int renames = 0;
    SetReplaceFaultForTesting([&](ReplaceStep step) {
      return step == ReplaceStep::Rename && ++renames == 2 ? EIO : 0;
    });
    EXPECT_THROW(SaveListFiles(files), EFCreateError);
    SetReplaceFaultForTesting({});
    const std::string both = ReadBytes("daiban.txt") + ReadBytes("wancheng.txt");
    EXPECT_NE(both.find("x\r\n"), std::string::npos) << (toCompleted ? "to completed" : "to pending");
    RecoverFiles(kListFileTag, {"daiban.txt", "wancheng.txt"});
    EXPECT_EQ(ReadBytes(toCompleted ? "daiban.txt" : "wancheng.txt"), "y\r\n");
    EXPECT_EQ(ReadBytes(toCompleted ? "wancheng.txt" : "daiban.txt"), "x\r\n");
  }
}

// The pending file could not be read at the start (another program was writing it) and gets
// merged at the close; the completed file then cannot be written: nothing is written, and
// neither list changes in memory. The next close does it all.
TEST_F(SaveTest, AFailedSecondSaveLeavesBothListsAsTheyWere) {
  WriteBytes("daiban.txt", "theirs\r\n");
  WriteBytes("wancheng.txt", "");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    const int fd = open("daiban.txt", O_RDONLY);
    flock(fd, LOCK_EX);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(LoadListFiles(Files()).size(), 1u);
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  AddItem("mine", pending_);
  AddItem("done", completed_);
  fs::remove("wancheng.txt");
  fs::create_directory("wancheng.txt");
  EXPECT_THROW(SaveListFiles(Files()), EFCreateError);
  EXPECT_EQ(RowsOf(pending_), std::vector<std::string>{"mine"});
  EXPECT_EQ(RowsOf(completed_), std::vector<std::string>{"done"});
  EXPECT_EQ(ReadBytes("daiban.txt"), "theirs\r\n");
  fs::remove("wancheng.txt");
  SaveListFiles(Files());
  EXPECT_EQ(ReadBytes("daiban.txt"), "theirs\r\nmine\r\n");
  EXPECT_EQ(RowsOf(pending_), (std::vector<std::string>{"theirs", "mine"}));
  EXPECT_EQ(ReadBytes("wancheng.txt"), "done\r\n");
}

// A list file that could not be read at the start and is gone at the close has nothing to keep:
// the list is written.
TEST_F(SaveTest, AFileThatWentAwayIsWrittenWithTheList) {
  fs::create_directory("daiban.txt");  // unreadable as a list file
  WriteBytes("wancheng.txt", "");
  EXPECT_EQ(LoadListFiles(Files()).size(), 1u);
  AddItem("kept", pending_);
  fs::remove("daiban.txt");
  SaveListFiles(Files());
  EXPECT_EQ(ReadBytes("daiban.txt"), "kept\r\n");
}

// What a killed save left is dealt with when the program starts: its synced record is carried
// out, its other leftovers removed; the user's own files that merely begin like them stay.
TEST_F(SaveTest, AStartFinishesAKilledSaveAndRemovesOnlyItsLeftovers) {
  WriteBytes("daiban.txt", "x\r\ny\r\n");
  WriteBytes("wancheng.txt", "");
  Start();
  MoveItem(pending_, 0, completed_);
  // Killed once the change was recorded, before either file took its new contents.
  SetReplaceFaultForTesting([](ReplaceStep step) { return step == ReplaceStep::Rename ? EIO : 0; });
  EXPECT_THROW(SaveListFiles(Files()), EFCreateError);
  SetReplaceFaultForTesting({});
  ASSERT_EQ(ReadBytes("daiban.txt"), "x\r\ny\r\n");
  ASSERT_TRUE(fs::exists(".brenvik-commit"));
  const std::vector<std::string> users{".brenvik-commit-notes", ".daiban.txt.brenvik-notes",
                                       ".wancheng.txt.brenvik-backup-2024", "unrelated.brenvik-1"};
  for (const std::string& name : users) WriteBytes(name, "the user's own");
  WriteBytes(".daiban.txt.brenvik-0123456789", "half a new file");
  WriteBytes(".brenvik-commit-zzzzzzzzzz", "half a record");

  TStrings pending, completed;
  EXPECT_TRUE(LoadListFiles({{"daiban.txt", &pending}, {"wancheng.txt", &completed}}).empty());
  EXPECT_EQ(RowsOf(pending), std::vector<std::string>{"y"});
  EXPECT_EQ(RowsOf(completed), std::vector<std::string>{"x"});
  std::vector<std::string> expected = users;
  expected.insert(expected.end(), {"daiban.txt", "wancheng.txt"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
  for (const std::string& name : users) EXPECT_EQ(ReadBytes(name), "the user's own") << name;
}

// Saves cut short at their worst moments: in the middle of withdrawing a change another program
// made too late; killed after the record, with the list edited in place before the next start;
// failing after one of two files took its new contents without a record. No row is ever lost,
// doubled or written over.
TEST_F(SaveTest, AKillWhileAChangeIsWithdrawnLeavesNothingHalfDone) {
  WriteBytes("daiban.txt", "a\r\n");
  WriteBytes("wancheng.txt", "done\r\n");
  const int code = InChild([&] {
    Start();
    MoveItem(completed_, 0, pending_);
    SetReplaceFaultForTesting([](ReplaceStep step) {
      // Another program appends to daiban.txt between the save's two looks; the save then
      // withdraws its recorded change, and is killed in the middle of that.
      if (step == ReplaceStep::Record) {
        const int fd = open("daiban.txt", O_WRONLY | O_APPEND);
        (void)!write(fd, "other\r\n", 7);
        close(fd);
      }
      if (step == ReplaceStep::Withdraw) _exit(42);  // its new versions still there
      return 0;
    });
    try {
      SaveListFiles(Files());
    } catch (...) {
    }
    return 1;
  });
  ASSERT_EQ(code, 42);
  TStrings pending, completed;
  EXPECT_TRUE(LoadListFiles({{"daiban.txt", &pending}, {"wancheng.txt", &completed}}).empty());
  const std::vector<std::string> rows = RowsOf(pending), done = RowsOf(completed);
  const auto count =
      std::count(rows.begin(), rows.end(), "done") + std::count(done.begin(), done.end(), "done");
  EXPECT_EQ(count, 1) << "the row moved is in " << count << " lists";
  EXPECT_NE(std::find(rows.begin(), rows.end(), "other"), rows.end());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"daiban.txt", "wancheng.txt"}));
}

TEST_F(SaveTest, AnEditAfterAKilledSaveIsNeverWrittenOver) {
  WriteBytes("daiban.txt", "a\r\n");
  WriteBytes("wancheng.txt", "");
  const int code = InChild([&] {
    Start();
    MoveItem(pending_, 0, completed_);
    SetReplaceFaultForTesting(
        [](ReplaceStep step) { return step == ReplaceStep::Rename ? (_exit(42), 0) : 0; });
    try {
      SaveListFiles(Files());
    } catch (...) {
    }
    return 1;
  });
  ASSERT_EQ(code, 42);
  const int fd = open("daiban.txt", O_WRONLY | O_APPEND);
  ASSERT_EQ(write(fd, "added by hand\r\n", 15), 15);
  close(fd);
  testing::internal::CaptureStderr();
  TStrings pending, completed;
  LoadListFiles({{"daiban.txt", &pending}, {"wancheng.txt", &completed}});
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadBytes("daiban.txt"), "a\r\nadded by hand\r\n");
  EXPECT_NE(said.find("left alone"), std::string::npos) << said;
}

TEST_F(SaveTest, AFileReplacedBeforeAFailureWithoutARecordIsNotMergedAgain) {
  WriteBytes("daiban.txt", "a\r\n");
  WriteBytes("wancheng.txt", "w\r\n");
  fs::create_directory(".brenvik-commit");  // left alone by every start: no record can be made
  Start();
  AddItem("typed", pending_);  // only gains: replaced first
  completed_.Delete(0);
  int renames = 0;
  SetReplaceFaultForTesting(
      [&](ReplaceStep step) { return step == ReplaceStep::Rename && ++renames == 2 ? EIO : 0; });
  EXPECT_THROW(SaveListFiles(Files()), EFCreateError);
  SetReplaceFaultForTesting({});
  EXPECT_EQ(ReadBytes("daiban.txt"), "a\r\ntyped\r\n");
  SaveListFiles(Files());  // the user closes again
  EXPECT_EQ(ReadBytes("daiban.txt"), "a\r\ntyped\r\n");
  EXPECT_EQ(ReadBytes("wancheng.txt"), "");
}

// A file written in place (it has other names) gets the new version's holes too: the bytes after
// a zero byte, which the list keeps, are the file's own, not what the old file had there.
TEST_F(SaveTest, AFileWrittenInPlaceGetsTheNewVersionsHoles) {
  const std::string row(4000, 'r');
  std::string rows;
  for (int i = 0; i < 4; ++i) rows += std::to_string(i) + row + "\r\n";
  {
    const int fd = open("daiban.txt", O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, rows.data(), rows.size(), 0), static_cast<ssize_t>(rows.size()));
    ASSERT_EQ(pwrite(fd, "\0", 1, static_cast<off_t>(rows.size())), 1);
    const std::string m(4096, 'M');
    ASSERT_EQ(pwrite(fd, m.data(), m.size(), 65536), 4096);
    ASSERT_EQ(pwrite(fd, "E", 1, 131072), 1);
    close(fd);
  }
  WriteBytes("wancheng.txt", "");
  fs::create_hard_link("daiban.txt", "other-name.txt");
  const std::string before = ReadBytes("daiban.txt");
  Start();
  pending_.Delete(0);
  pending_.Delete(0);  // the tail moves down by two blocks
  SaveListFiles(Files());
  EXPECT_TRUE(ReadBytes("daiban.txt") == before.substr(2 * (row.size() + 3)))
      << "the bytes after the zero byte are not the file's own";
  EXPECT_EQ(ReadBytes("other-name.txt"), ReadBytes("daiban.txt"));
}

// What the user set up on a file stays after a save. Each case sets something up, and checks it
// after the save, and after a save killed at a random moment once the program has started again.
struct KeepCase {
  const char* name;
  std::function<void()> arrange;       // on daiban.txt, as root
  std::function<bool()> check;         // after
  bool asOtherUser;                    // the save runs as uid 65534 of the file's group
};

std::string Xattr(const char* path, const char* name) {
  char value[256];
  const ssize_t n = getxattr(path, name, value, sizeof value);
  return n < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(n));
}

class KeepTest : public SaveTest, public testing::WithParamInterface<KeepCase> {
 protected:
  // Becomes the user that the case saves as; in a child process of its own.
  static bool BecomeTheSaver() {
    if (!GetParam().asOtherUser) return true;
    const gid_t groups[] = {4242};
    return setgroups(1, groups) == 0 && setresgid(65534, 65534, 65534) == 0 &&
           setresuid(65534, 65534, 65534) == 0;
  }

  // Loads, adds a row and saves, as the case says (over and over when looping); to be run in a
  // child process of its own.
  int Save(const std::string& row, bool loop) {
    {
      if (!BecomeTheSaver()) return 2;
      do {
        TStrings pending, completed;
        std::vector<ListFile> files{{"daiban.txt", &pending}, {"wancheng.txt", &completed}};
        if (!LoadListFiles(files).empty()) return 3;
        AddItem(row, pending);
        try {
          SaveListFiles(files);
        } catch (const std::exception& e) {
          fprintf(stderr, "%s\n", e.what());
          return 4;
        }
      } while (loop);
      return 0;
    }
  }
};

TEST_P(KeepTest, AfterASaveAndAfterAKilledOne) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set owners and become another user";
  WriteBytes("daiban.txt", Lines("old ", 20000));
  WriteBytes("wancheng.txt", "");
  chmod("wancheng.txt", 0666);
  GetParam().arrange();
  ASSERT_TRUE(GetParam().check()) << "the set-up itself";
  ASSERT_EQ(InChild([&] { return Save("new", false); }), 0);
  EXPECT_TRUE(GetParam().check()) << "after a save";
  EXPECT_EQ(ReadBytes("daiban.txt"), Lines("old ", 20000) + "new\r\n");

  // A child saves over and over; killed at random moments, it leaves a whole file, which keeps
  // what was set up, once the program has started again.
  std::mt19937 random(4242);
  for (int round = 0; round < 20; ++round) {
    const pid_t pid = fork();
    if (pid == 0) _exit(Save("again", true));
    usleep(std::uniform_int_distribution<int>(0, 40000)(random));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The program starts again, run by the same user: what a save of another user's left is
    // never that user's to carry out.
    EXPECT_EQ(InChild([&] {
                TStrings pending, completed;
                std::vector<ListFile> files{{"daiban.txt", &pending}, {"wancheng.txt", &completed}};
                return BecomeTheSaver() && LoadListFiles(files).empty() ? 0 : 1;
              }),
              0);
    const std::string text = ReadBytes("daiban.txt");
    ASSERT_TRUE(text.starts_with(Lines("old ", 20000) + "new\r\n") && text.ends_with("\r\n"))
        << "round " << round;
    ASSERT_TRUE(GetParam().check()) << "round " << round;
    std::vector<std::string> names = Entries();
    std::erase(names, "other-name.txt");
    ASSERT_EQ(names, (std::vector<std::string>{"daiban.txt", "wancheng.txt"})) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepTest,
    testing::Values(
        KeepCase{"a_second_hard_link",
                 [] { fs::create_hard_link("daiban.txt", "other-name.txt"); },
                 [] {
                   return fs::hard_link_count("daiban.txt") == 2 &&
                          ReadBytes("other-name.txt") == ReadBytes("daiban.txt");
                 },
                 false},
        KeepCase{"an_extended_attribute",
                 [] { setxattr("daiban.txt", "user.origin", "sync", 4, 0); },
                 [] { return Xattr("daiban.txt", "user.origin") == "sync"; }, false},
        KeepCase{"an_acl",
                 [] {
                   chmod("daiban.txt", 0640);
                   if (system("setfacl -m u:65534:rw daiban.txt") != 0) std::abort();
                 },
                 [] {
                   struct stat st {};
                   stat("daiban.txt", &st);
                   // The mask keeps the group's bits at rw-, as the ACL made them.
                   return Xattr("daiban.txt", "system.posix_acl_access") != "<none>" &&
                          (st.st_mode & 07777) == 0660;
                 },
                 false},
        KeepCase{"set_id_bits",
                 [] {
                   chown("daiban.txt", 1234, 4321);
                   chmod("daiban.txt", 06755);
                 },
                 [] {
                   struct stat st {};
                   stat("daiban.txt", &st);
                   return (st.st_mode & 07777) == 06755 && st.st_uid == 1234 && st.st_gid == 4321;
                 },
                 false},
        KeepCase{"a_group_shared_file_saved_by_another_member",
                 [] {
                   chown("daiban.txt", 1234, 4242);
                   chmod("daiban.txt", 0660);
                   chown("wancheng.txt", 1234, 4242);
                   chmod("wancheng.txt", 0660);
                 },
                 [] {
                   struct stat st {};
                   stat("daiban.txt", &st);
                   return st.st_uid == 1234u && st.st_gid == 4242u && (st.st_mode & 07777) == 0660;
                 },
                 true}),
    [](const testing::TestParamInfo<KeepCase>& info) { return info.param.name; });

// Rows moved between the lists by a process killed at random moments of its saves are always in
// at least one file, no file is ever partly written, and nothing is left once it starts again.
void KillLoop(const fs::path& dir, const std::function<void()>& inChild, int rounds) {
  constexpr int kRows = 3000;
  WriteBytes(dir / "daiban.txt", Lines("row ", kRows));
  WriteBytes(dir / "wancheng.txt", "");
  std::set<std::string> all;
  for (int i = 0; i < kRows; ++i) all.insert("row " + std::to_string(i));
  std::mt19937 random(777);
  for (int round = 0; round < rounds; ++round) {
    const unsigned seed = random();
    const pid_t pid = fork();
    if (pid == 0) {
      inChild();
      std::mt19937 moves(seed);
      TStrings pending, completed;
      std::vector<ListFile> files{{"daiban.txt", &pending}, {"wancheng.txt", &completed}};
      LoadListFiles(files);
      for (;;) {
        for (int m = 0; m < 50; ++m) {
          TStrings& from = moves() % 2 && completed.Count() ? completed : pending;
          TStrings& to = &from == &pending ? completed : pending;
          if (from.Count()) MoveItem(from, static_cast<int>(moves() % from.Count()), to);
        }
        SaveListFiles(files);
      }
    }
    usleep(std::uniform_int_distribution<int>(0, 30000)(random));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    TStrings pending, completed;
    std::vector<ListFile> files{{"daiban.txt", &pending}, {"wancheng.txt", &completed}};
    ASSERT_TRUE(LoadListFiles(files).empty()) << "round " << round;
    std::set<std::string> seen;
    for (const char* f : {"daiban.txt", "wancheng.txt"}) {
      const std::string text = ReadBytes(dir / f);
      ASSERT_TRUE(text.empty() || text.ends_with("\r\n")) << f << " partly written, round " << round;
    }
    for (const TStrings* list : {&pending, &completed})
      for (const std::string& row : RowsOf(*list)) {
        ASSERT_TRUE(all.count(row)) << "a row never written: " << row;
        seen.insert(row);
      }
    ASSERT_EQ(seen, all) << "rows lost in round " << round;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"daiban.txt", "wancheng.txt"})) << "round " << round;
  }
}

TEST_F(SaveTest, RowsMovedByAKilledSaveAreNeverLost) { KillLoop(dir_, [] {}, 100); }

// Without /proc (containers, sandboxes) the new file is named from the start; saves still work,
// also killed ones.
TEST_F(SaveTest, WithoutProcTheSavesStillHold) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a private mount";
  const int rc = InChild([&] {
    if (unshare(CLONE_NEWNS) != 0) return 10;
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 11;
    if (mount("tmpfs", "/proc", "tmpfs", 0, "size=64k") != 0) return 12;
    if (access("/proc/self/fd", F_OK) == 0) return 13;
    KillLoop(dir_, [] {}, 30);
    return testing::Test::HasFailure() ? 1 : 0;
  });
  if (rc >= 10) GTEST_SKIP() << "no private mounts here (" << rc << ")";
  EXPECT_EQ(rc, 0);
}

}  // namespace
