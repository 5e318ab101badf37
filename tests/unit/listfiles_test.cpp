// The list files on real files in a temporary directory: the format, and every failure provoked
// for real, with what each leaves on disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "helpers.h"
#include "lists/listfiles.h"
#include "platform/system/sysutils.h"
#include "platform/system/files.h"
#include "platform/system/paths.h"
#include "platform/system/syserror.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

#if defined(__SANITIZE_ADDRESS__)
#define BRENVIK_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRENVIK_ADDRESS_SANITIZER
#endif
#endif

namespace {

using testhelpers::PrintTo;

using testhelpers::InChild;
using testhelpers::ReadBytes;
using testhelpers::RowsOf;
using testhelpers::WriteBytes;

// Another program holding a lock on a file until destroyed.
class ForeignLock {
 public:
  // The child opens the file, takes the flock of the given kind, writes one byte to the pipe and
  // waits until killed. The parent closes the pipe's write end before reading, so a child that
  // ends without writing gives read 0 instead of a read that never returns, and locked_ stays
  // false; the same holds when fork fails.
  ForeignLock(const fs::path& path, int operation) {
    int ready[2];
    if (pipe(ready) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(path.c_str(), O_RDONLY);
      if (fd < 0 || flock(fd, operation) != 0) _exit(1);
      if (write(ready[1], "x", 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    char c;
    close(ready[1]);
    locked_ = read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  ~ForeignLock() { Release(); }
  bool Locked() const { return locked_; }
  // SIGKILL ends the child's pause; waitpid makes sure it has exited, and its file closed with its
  // lock, before Release returns. pid_ -1 makes a second call, as from the destructor, do nothing.
  void Release() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

class ListFilesTest : public testhelpers::ScratchFolderTest {
 protected:
  // Returns E's message, "wrong failure: " with the text of any other std::exception, or "no
  // failure", so a mismatch shows what happened.
  template <class E>
  std::string FailureOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const E& e) {
      return e.Message();
    } catch (const std::exception& e) {
      return "wrong failure: "s + e.what();
    }
    return "no failure";
  }
};

// file is written before loading, rows are what the load must give, and saved is what the file
// holds after those rows are saved back.
struct FormatCase {
  const char* name;
  std::string file;
  std::vector<std::string> rows;
  std::string saved;
};

class FormatTest : public ListFilesTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, LoadsTheLinesAndSavesThemWithCrLf) {
  WriteBytes("daiban.txt", GetParam().file);
  TStrings list;
  LoadListFile("daiban.txt", list);
  EXPECT_EQ(RowsOf(list), GetParam().rows);
  SaveListFile(list, "daiban.txt");
  EXPECT_EQ(ReadBytes("daiban.txt"), GetParam().saved);
  // Only the list file is left: no temporary file stays after a save.
  EXPECT_EQ(Entries(), std::vector<std::string>{"daiban.txt"});
}

// CR LF, LF and CR each end a line, LF then CR is two breaks with an empty row between, and a
// missing final break still ends the last row. Bytes are kept as they are, whatever their
// encoding, a byte order mark included. A zero byte ends the rows read, as the utf16 case shows
// with its second byte, and the unchanged list then leaves the file with all its bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, FormatTest,
    testing::Values(
        FormatCase{"empty", "", {}, ""},
        FormatCase{"no_final_break", "a\r\nb", {"a", "b"}, "a\r\nb\r\n"},
        FormatCase{"crlf", "a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
        FormatCase{"lf", "a\nb\n", {"a", "b"}, "a\r\nb\r\n"},
        FormatCase{"cr", "a\rb\r", {"a", "b"}, "a\r\nb\r\n"},
        FormatCase{"lf_cr", "a\n\rb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        FormatCase{"cr_cr_lf", "a\r\r\nb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        FormatCase{"one_empty_line", "\r\n", {""}, "\r\n"},
        FormatCase{"empty_lines_between", "a\r\n\r\n\r\nb", {"a", "", "", "b"}, "a\r\n\r\n\r\nb\r\n"},
        FormatCase{"two_breaks_at_the_end", "a\n\n", {"a", ""}, "a\r\n\r\n"},
        FormatCase{"zero_byte", "ab\0cd\r\nef\r\n"s, {"ab"}, "ab\0cd\r\nef\r\n"s},
        FormatCase{"utf8_bom", "\xEF\xBB\xBF买牛奶\r\n", {"\xEF\xBB\xBF买牛奶"}, "\xEF\xBB\xBF买牛奶\r\n"},
        FormatCase{"utf16", "\xFF\xFEh\0i\0"s, {"\xFF\xFEh"}, "\xFF\xFEh\0i\0"s},
        FormatCase{"blanks_and_tabs", "  a\t\r\n\t b  \r\n", {"  a\t", "\t b  "}, "  a\t\r\n\t b  \r\n"},
        FormatCase{"repeated_lines", "x\nx\n", {"x", "x"}, "x\r\nx\r\n"},
        FormatCase{"not_utf8", "\x80\xFE\xFF\xC0\xAF\r\n\xE4\xB9\r\n", {"\x80\xFE\xFF\xC0\xAF", "\xE4\xB9"},
                   "\x80\xFE\xFF\xC0\xAF\r\n\xE4\xB9\r\n"},
        FormatCase{"gbk_bytes", "\xC2\xF2\xC5\xA3\xC4\xCC\r\n", {"\xC2\xF2\xC5\xA3\xC4\xCC"},
                   "\xC2\xF2\xC5\xA3\xC4\xCC\r\n"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// A failed load leaves the list's rows as they were and creates nothing in the folder.
TEST_F(ListFilesTest, AMissingFileIsTheOpenFailureWithTheFullPath) {
  TStrings list;
  list.Add("kept");
  EXPECT_EQ(FailureOf<EFOpenError>([&] { LoadListFile("daiban.txt", list); }),
            "Cannot open file \"" + Path("daiban.txt") + "\". No such file or directory");
  EXPECT_EQ(RowsOf(list), std::vector<std::string>{"kept"});
  EXPECT_TRUE(Entries().empty());
  // A missing file has nothing to protect: the next save creates it.
  SaveListFile(list, "daiban.txt");
  EXPECT_EQ(ReadBytes("daiban.txt"), "kept\r\n");
}

// PWD is used while it names the current directory, so the path keeps "link" as the user reached
// it; once PWD names something else, the real path is given. An absolute name comes back
// unchanged.
TEST_F(ListFilesTest, TheFullPathKeepsTheDirectoryNameTheUserReachedItBy) {
  fs::create_directory("real");
  fs::create_directory_symlink(dir_ / "real", "link");
  fs::current_path("link");
  setenv("PWD", (dir_ / "link").c_str(), 1);
  EXPECT_EQ(ExpandFileName("daiban.txt"), Path("link/daiban.txt"));
  EXPECT_EQ(ExpandFileName("/abs/x.txt"), "/abs/x.txt");
  setenv("PWD", "/nonexistent", 1);
  EXPECT_EQ(ExpandFileName("daiban.txt"), Path("real/daiban.txt"));
}

// 99999 is no known error and gives an empty text. The Chinese text appears after only LC_ALL is
// set in the environment, so SysErrorMessage follows the environment at the time of the call;
// ErrorBoxText adds a final period.
TEST_F(ListFilesTest, SystemTextsFollowTheLocale) {
  EXPECT_EQ(SysErrorMessage(ENOENT), "No such file or directory");
  EXPECT_EQ(SysErrorMessage(99999), "");
  setenv("LC_ALL", "zh_CN.UTF-8", 1);
  const std::string chinese = SysErrorMessage(ENOENT);
  unsetenv("LC_ALL");
  if (chinese == "No such file or directory") GTEST_SKIP() << "no Chinese locale here";
  EXPECT_EQ(chinese, "没有那个文件或目录");
  EXPECT_EQ(ErrorBoxText(Format(SFOpenErrorEx, {"/x/daiban.txt", chinese})),
            "Cannot open file \"/x/daiban.txt\". 没有那个文件或目录.");
}

// arrange runs after the old file is written, with the scratch folder's path.
struct CreateFailureCase {
  const char* name;
  std::function<void(const fs::path& dir)> arrange;
  std::string systemText;
};

class CreateFailureTest : public ListFilesTest, public testing::WithParamInterface<CreateFailureCase> {};

// Same inode and same nanoseconds of modification time show the file was neither replaced nor
// written; its bytes are read only while it is still a regular file, which it is not in the
// directory case.
TEST_P(CreateFailureTest, LeavesTheOldFileExactlyAsItWas) {
  WriteBytes("daiban.txt", "old\r\n");
  GetParam().arrange(dir_);
  struct stat before {};
  lstat("daiban.txt", &before);
  TStrings list;
  list.Add("new");
  EXPECT_EQ(FailureOf<EFCreateError>([&] { SaveListFile(list, "daiban.txt"); }),
            "Cannot create file \"" + Path("daiban.txt") + "\". " + GetParam().systemText);
  struct stat after {};
  lstat("daiban.txt", &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  if (S_ISREG(after.st_mode)) {
    EXPECT_EQ(ReadBytes("daiban.txt"), "old\r\n");
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"daiban.txt"});
}

// A read-only file is refused although its folder is writable, so the save does not replace a file
// the user cannot write.
INSTANTIATE_TEST_SUITE_P(
    Causes, CreateFailureTest,
    testing::Values(
        CreateFailureCase{"read_only_file",
                          [](const fs::path&) { chmod("daiban.txt", 0444); }, "Permission denied"},
        CreateFailureCase{"directory_of_that_name",
                          [](const fs::path&) {
                            fs::remove("daiban.txt");
                            fs::create_directory("daiban.txt");
                          },
                          "Is a directory"}),
    [](const testing::TestParamInfo<CreateFailureCase>& info) { return info.param.name; });

// A reader's shared lock makes the save fail with EAGAIN, so the save tries for a lock that shared
// ones block without waiting for it; loading takes one that shares, so it still succeeds.
TEST_F(ListFilesTest, AFileLockedByAReaderCannotBeReplaced) {
  WriteBytes("daiban.txt", "old\r\n");
  ForeignLock reader(dir_ / "daiban.txt", LOCK_SH);
  ASSERT_TRUE(reader.Locked());
  TStrings list;
  list.Add("new");
  EXPECT_EQ(FailureOf<EFCreateError>([&] { SaveListFile(list, "daiban.txt"); }),
            "Cannot create file \"" + Path("daiban.txt") + "\". Resource temporarily unavailable");
  EXPECT_EQ(ReadBytes("daiban.txt"), "old\r\n");
  // Readers may share it, though.
  TStrings other;
  LoadListFile("daiban.txt", other);
  EXPECT_EQ(RowsOf(other), std::vector<std::string>{"old"});
}

// A writer's exclusive lock makes the load fail at once rather than wait.
TEST_F(ListFilesTest, AFileLockedByAWriterCannotBeRead) {
  WriteBytes("daiban.txt", "old\r\n");
  ForeignLock writer(dir_ / "daiban.txt", LOCK_EX);
  ASSERT_TRUE(writer.Locked());
  TStrings list;
  EXPECT_EQ(FailureOf<EFOpenError>([&] { LoadListFile("daiban.txt", list); }),
            "Cannot open file \"" + Path("daiban.txt") + "\". Resource temporarily unavailable");
}

// The group is changed before the user, as after giving up root the group could no longer be set.
// The folder, 0755 and owned by root, refuses the new user a file in it, so the save fails
// although the file itself is writable. Return codes 2 to 5 tell which step went wrong.
TEST_F(ListFilesTest, AnUnprivilegedUserCannotWriteARootDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  WriteBytes("daiban.txt", "old\r\n");
  chmod("daiban.txt", 0666);  // the file itself is writable by anyone; the directory is not
  chmod(dir_.c_str(), 0755);
  const std::string expected = "Cannot create file \"" + Path("daiban.txt") + "\". Permission denied";
  const int rc = InChild([&] {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) return 2;
    TStrings list;
    list.Add("new");
    try {
      SaveListFile(list, "daiban.txt");
    } catch (const EFCreateError& e) {
      return e.Message() == expected ? 0 : 3;
    } catch (...) {
      return 4;
    }
    return 5;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ReadBytes("daiban.txt"), "old\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"daiban.txt"});
}

// The file is 0600 and owned by root, so the other user cannot read it although the folder is open
// to all; saving the empty list afterwards must neither fail nor touch the file.
TEST_F(ListFilesTest, AnUnprivilegedUserCannotReadAFileWithoutAccess) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  WriteBytes("daiban.txt", "secret\r\n");
  chmod("daiban.txt", 0600);
  chmod(dir_.c_str(), 0777);
  const std::string expected = "Cannot open file \"" + Path("daiban.txt") + "\". Permission denied";
  const int rc = InChild([&] {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) return 2;
    TStrings list;
    try {
      LoadListFile("daiban.txt", list);
    } catch (const EFOpenError& e) {
      if (e.Message() != expected) return 3;
      // Never readable, never replaced: an empty list leaves the file alone.
      try {
        SaveListFile(list, "daiban.txt");
      } catch (...) {
        return 6;
      }
      return 0;
    }
    return 5;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ReadBytes("daiban.txt"), "secret\r\n");
}

// What a failed write must leave: the old file, untouched, and nothing else.
void ExpectWriteFailureKeepsTheFile(ListFilesTest& t, const std::function<void()>& inChild) {
  (void)t;
  // inChild runs inside the child before the save, so a limit it sets holds for the child alone.
  // The single 200000-byte row exceeds both the 10000-byte size limit and the 64 KiB file system.
  // A signal ending the child shows as 128 plus its number.
  const int rc = InChild([&] {
    TStrings list;
    list.SetText(std::string(200000, 'n') + "\r\n");
    try {
      inChild();
      SaveListFile(list, "daiban.txt");
    } catch (const EWriteError& e) {
      return e.Message() == "Stream write error" ? 0 : 3;
    } catch (const std::exception& e) {
      fprintf(stderr, "%s\n", e.what());
      return 4;
    }
    return 5;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(ListFilesTest, AFileSizeLimitIsAWriteFailure) {
  WriteBytes("daiban.txt", "old\r\n");
  ExpectWriteFailureKeepsTheFile(*this, [] {
    const rlimit limit{10000, 10000};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  // Old bytes and no leftovers are checked in the parent after the child has ended.
  EXPECT_EQ(ReadBytes("daiban.txt"), "old\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"daiban.txt"});
}

TEST_F(ListFilesTest, AFullDiskIsAWriteFailure) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a private mount";
  // A small file system of our own, in a mount namespace of the child alone.
  const int rc = InChild([&] {
    // A mount namespace of the child's own; marking / recursively private keeps the tmpfs mount
    // from reaching the parent's namespace. Codes from 10 up mean the mounts could not be made,
    // and the test is skipped.
    if (unshare(CLONE_NEWNS) != 0) return 10;
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 11;
    if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0) return 12;
    WriteBytes(dir_ / "daiban.txt", "old\r\n");
    // The current directory still refers to the folder under the mount, so it is entered again to
    // be inside the tmpfs.
    fs::current_path(dir_);
    TStrings list;
    list.SetText(std::string(200000, 'n') + "\r\n");
    try {
      SaveListFile(list, "daiban.txt");
      return 5;
    } catch (const EWriteError& e) {
      if (e.Message() != "Stream write error") return 3;
    } catch (...) {
      return 4;
    }
    // These checks run in the child, since only it sees the tmpfs.
    if (ReadBytes(dir_ / "daiban.txt") != "old\r\n") return 6;
    if (std::distance(fs::directory_iterator(dir_), fs::directory_iterator()) != 1) return 7;
    return 0;
  });
  if (rc >= 10) GTEST_SKIP() << "no private mounts here (" << rc << ")";
  EXPECT_EQ(rc, 0);
}

struct FaultCase {
  const char* name;
  ReplaceStep step;
  // A create failure is EFCreateError with the system text; a write failure is EWriteError.
  bool writeFailure;  // else a create failure
  // Whether the new text is already in the file after the failure.
  bool newTextInPlace;
};

class FaultTest : public ListFilesTest, public testing::WithParamInterface<FaultCase> {};

// The fault hook returns EIO at the chosen step. Whichever step fails, one complete file remains
// with the 0640 mode it had, and the temporary file is gone. A fault before the rename leaves the
// old text; a fault in syncing the folder comes after the rename, so the new text is in place
// though the save reports a write failure.
TEST_P(FaultTest, AFailureAtAnyStepLeavesOneCompleteFile) {
  WriteBytes("daiban.txt", "old\r\n");
  chmod("daiban.txt", 0640);
  // GetParam is a static member, so the lambda needs no capture.
  SetReplaceFaultForTesting([](ReplaceStep step) { return step == GetParam().step ? EIO : 0; });
  TStrings list;
  list.Add("new");
  bool failed = false;
  try {
    SaveListFile(list, "daiban.txt");
  } catch (const EWriteError& e) {
    failed = GetParam().writeFailure && e.Message() == "Stream write error";
  } catch (const EFCreateError& e) {
    failed = !GetParam().writeFailure &&
             e.Message() == "Cannot create file \"" + Path("daiban.txt") + "\". Input/output error";
  }
  EXPECT_TRUE(failed);
  EXPECT_EQ(ReadBytes("daiban.txt"), GetParam().newTextInPlace ? "new\r\n" : "old\r\n");
  EXPECT_EQ(fs::status("daiban.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Entries(), std::vector<std::string>{"daiban.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FaultTest,
    testing::Values(FaultCase{"create_temporary", ReplaceStep::CreateTemporary, false, false},
                    FaultCase{"write", ReplaceStep::Write, true, false},
                    FaultCase{"sync", ReplaceStep::Sync, true, false},
                    FaultCase{"set_attributes", ReplaceStep::SetAttributes, false, false},
                    FaultCase{"rename", ReplaceStep::Rename, false, false},
                    FaultCase{"sync_directory", ReplaceStep::SyncDirectory, true, true}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// Saving through a symlink writes the target: the link stays a link naming the same path, and the
// target keeps its 0600 mode. The two entries are the link and the folder "elsewhere".
TEST_F(ListFilesTest, ALinkStaysALinkAndItsTargetGetsTheText) {
  fs::create_directory("elsewhere");
  WriteBytes("elsewhere/real.txt", "old\r\n");
  chmod("elsewhere/real.txt", 0600);
  fs::create_symlink("elsewhere/real.txt", "daiban.txt");
  TStrings list;
  LoadListFile("daiban.txt", list);
  list.Add("new");
  SaveListFile(list, "daiban.txt");
  EXPECT_TRUE(fs::is_symlink("daiban.txt"));
  EXPECT_EQ(fs::read_symlink("daiban.txt"), "elsewhere/real.txt");
  EXPECT_EQ(ReadBytes("elsewhere/real.txt"), "old\r\nnew\r\n");
  EXPECT_EQ((fs::status("elsewhere/real.txt").permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Entries().size(), 2u);
}

// A new file gets 0666 less the umask: under 022 that is 0644. The umask is put back before the
// checks. An empty list still creates a file that does not exist.
TEST_F(ListFilesTest, ANewFileGetsTheUsualPermissions) {
  const mode_t old = umask(022);
  TStrings list;
  SaveListFile(list, "wancheng.txt");
  umask(old);
  EXPECT_EQ(ReadBytes("wancheng.txt"), "");
  EXPECT_EQ(fs::status("wancheng.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

// A leftover named with a dot, the list file's name, ".brenvik-" and ten characters is removed by
// the next save of that file.
TEST_F(ListFilesTest, LeftoversOfAKilledSaveAreRemovedAtTheNextSave) {
  WriteBytes("daiban.txt", "old\r\n");
  WriteBytes(".daiban.txt.brenvik-abcdefghij", "half");
  TStrings list;
  SaveListFile(list, "daiban.txt");
  EXPECT_EQ(Entries(), std::vector<std::string>{"daiban.txt"});
}

// A file that exists but could not be read at creation.
class UnreadFileTest : public ListFilesTest {
 protected:
  // The other process holds the exclusive lock only during the load: the load fails, and the lock
  // is gone when this returns. A failed ASSERT returns from this function only.
  void LoadWhileLocked(TStrings& list) {
    ForeignLock writer(dir_ / "daiban.txt", LOCK_EX);
    ASSERT_TRUE(writer.Locked());
    EXPECT_THROW(LoadListFile("daiban.txt", list), EFOpenError);
  }
};

// The same inode shows the file was not replaced by the empty list.
TEST_F(UnreadFileTest, AListWithNoRowsLeavesItsFileAsItIs) {
  WriteBytes("daiban.txt", "precious\r\n");
  struct stat before {};
  stat("daiban.txt", &before);
  TStrings list;
  LoadWhileLocked(list);
  SaveListFile(list, "daiban.txt");
  struct stat after {};
  stat("daiban.txt", &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadBytes("daiban.txt"), "precious\r\n");
}

// At the save the file's lines are read and the added rows follow them; the list then holds all of
// them, so a second save writes the same bytes.
TEST_F(UnreadFileTest, AddedRowsFollowTheFilesLinesAndAreSavedOnce) {
  WriteBytes("daiban.txt", "precious\nmore");
  TStrings list;
  LoadWhileLocked(list);
  list.Add("added");
  SaveListFile(list, "daiban.txt");
  EXPECT_EQ(ReadBytes("daiban.txt"), "precious\r\nmore\r\nadded\r\n");
  EXPECT_EQ(RowsOf(list), (std::vector<std::string>{"precious", "more", "added"}));
  // The list holds the file now: saving again writes it as it is.
  SaveListFile(list, "daiban.txt");
  EXPECT_EQ(ReadBytes("daiban.txt"), "precious\r\nmore\r\nadded\r\n");
}

// The save reads the file again and fails with the open failure while it is still locked, leaving
// it as it was; once the lock is released the same list saves.
TEST_F(UnreadFileTest, AFileStillUnreadableFailsTheSaveAndIsKept) {
  WriteBytes("daiban.txt", "precious\r\n");
  TStrings list;
  LoadWhileLocked(list);
  list.Add("added");
  ForeignLock writer(dir_ / "daiban.txt", LOCK_EX);
  ASSERT_TRUE(writer.Locked());
  EXPECT_EQ(FailureOf<EFOpenError>([&] { SaveListFile(list, "daiban.txt"); }),
            "Cannot open file \"" + Path("daiban.txt") + "\". Resource temporarily unavailable");
  writer.Release();
  EXPECT_EQ(ReadBytes("daiban.txt"), "precious\r\n");
  SaveListFile(list, "daiban.txt");
  EXPECT_EQ(ReadBytes("daiban.txt"), "precious\r\nadded\r\n");
}

// A maximum of two rows stops the load after "1" and "2" with EStringListError.
TEST_F(UnreadFileTest, ALoadCutShortByAFullListKeepsTheRestOfTheFile) {
  WriteBytes("daiban.txt", "1\r\n2\r\n3\r\n4\r\n");
  TStrings list;
  list.SetMaxCount(2);
  EXPECT_THROW(LoadListFile("daiban.txt", list), EStringListError);
  EXPECT_EQ(RowsOf(list), (std::vector<std::string>{"1", "2"}));
  // Unchanged: the file stays.
  SaveListFile(list, "daiban.txt");
  EXPECT_EQ(ReadBytes("daiban.txt"), "1\r\n2\r\n3\r\n4\r\n");
  // The user deletes one row read and adds one: the lines never read are kept.
  list.Delete(0);
  list.Add("x");
  list.SetMaxCount(100);
  SaveListFile(list, "daiban.txt");
  EXPECT_EQ(ReadBytes("daiban.txt"), "2\r\n3\r\n4\r\nx\r\n");
}

// size is the file's length after truncate; addressSpace limits the child's memory, RLIM_INFINITY
// meaning no limit.
struct TooLargeCase {
  const char* name;
  off_t size;
  rlim_t addressSpace;
  const char* systemText;
};

class TooLargeTest : public ListFilesTest, public testing::WithParamInterface<TooLargeCase> {};

// A file larger than a list can hold, whose text does not end early at a zero byte, is refused
// at once, never read whole, and kept as it is by the next save.
TEST_P(TooLargeTest, IsRefusedAtOnceAndKept) {
#ifdef BRENVIK_ADDRESS_SANITIZER
  // Only the address-space case is skipped under AddressSanitizer.
  if (GetParam().addressSpace != RLIM_INFINITY)
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory: a process under an "
                    "address-space limit cannot even start it";
#endif
  std::string lines;
  while (lines.size() < (2u << 20)) lines += "a line of text\r\n";
  WriteBytes("daiban.txt", lines);
  // The first 2 MiB hold lines; truncate extends the file to its size with a hole, which takes no
  // disk space.
  ASSERT_EQ(truncate("daiban.txt", GetParam().size), 0);  // the rest is a hole
  const std::string expected =
      "Cannot open file \"" + Path("daiban.txt") + "\". " + GetParam().systemText;
  // The limit is set in the child so the test process keeps its own. A 5 GiB file fails with
  // EFBIG, and a 3 GiB file under a 1 GiB address space with ENOMEM; either way the list stays
  // empty and saving it keeps the file, whose size the parent then checks.
  const int rc = InChild([&] {
    if (GetParam().addressSpace != RLIM_INFINITY) {
      const rlimit limit{GetParam().addressSpace, GetParam().addressSpace};
      setrlimit(RLIMIT_AS, &limit);
    }
    TStrings list;
    try {
      LoadListFile("daiban.txt", list);
    } catch (const EFOpenError& e) {
      if (e.Message() != expected) return 3;
      if (list.Count() != 0) return 6;
      SaveListFile(list, "daiban.txt");
      return 0;
    } catch (...) {
      return 4;
    }
    return 5;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(fs::file_size("daiban.txt"), static_cast<std::uintmax_t>(GetParam().size));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, TooLargeTest,
    testing::Values(TooLargeCase{"beyond_the_rows_reach", off_t(5) << 30, RLIM_INFINITY, "File too large"},
                    TooLargeCase{"beyond_the_memory", off_t(3) << 30, rlim_t(1) << 30,
                                 "Cannot allocate memory"}),
    [](const testing::TestParamInfo<TooLargeCase>& info) { return info.param.name; });

TEST_F(ListFilesTest, TheWholeFileIsReadWhenReadsDeliverLess) {
  // Linux hands out at most about 2 GiB per read, and a pipe-like file system less: every read
  // here delivers a few bytes, also across the first megabyte.
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "row " + std::to_string(i) + "\r\n";
  WriteBytes("daiban.txt", text);
  for (std::size_t bytes : {1, 7, 4096}) {
    // Each read delivers at most this many bytes; 0 turns the limit off again before the checks.
    SetShortReadsForTesting(bytes);
    TStrings list;
    LoadListFile("daiban.txt", list);
    SetShortReadsForTesting(0);
    // The count and the last row show nothing was lost or repeated where reads were cut.
    ASSERT_EQ(list.Count(), 100000) << bytes;
    EXPECT_EQ(list[99999], "row 99999") << bytes;
  }
}

TEST_F(ListFilesTest, AProcessKilledWhileSavingNeverLeavesAHalfFile) {
  // Two large versions of the list, saved in turn by a child that is killed at random moments.
  std::string a, b;
  // Each version has 400000 rows, enough for a save to take long enough that the kill lands inside
  // one.
  for (int i = 0; i < 400000; ++i) {
    a += "item a " + std::to_string(i) + "\r\n";
    b += "B " + std::to_string(i) + "\r\n";
  }
  WriteBytes("daiban.txt", a);
  // A fixed seed makes the kill moments the same on every run.
  std::mt19937 random(12345);
  for (int round = 0; round < 25; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      TStrings list;
      LoadListFile("daiban.txt", list);
      // The child saves b, a, b, ... until killed. Rows are split at CR and the LF after it is
      // skipped.
      for (int i = 0;; ++i) {
        list.Clear();
        std::string_view text = i % 2 ? a : b;
        for (std::size_t at = 0; at < text.size();) {
          const std::size_t end = text.find('\r', at);
          list.Add(text.substr(at, end - at));
          at = end + 2;
        }
        SaveListFile(list, "daiban.txt");
      }
    }
    usleep(std::uniform_int_distribution<int>(1000, 150000)(random));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const std::string now = ReadBytes("daiban.txt");
    // After any kill the file holds one whole version, never part of one.
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    // What the killed save left is gone once the program starts again.
    RecoverFiles(kListFileTag, {"daiban.txt"});
    ASSERT_EQ(ReadBytes("daiban.txt"), now) << "round " << round;
    ASSERT_EQ(Entries(), std::vector<std::string>{"daiban.txt"}) << "round " << round;
  }
}

// Uses its own folder instead of the fixture. With neither file there only one failure is
// reported, that of the pending list; once the pending file exists, the missing completed file is
// reported. A folder in the pending file's place fails that load alone, and the completed list
// still loads.
TEST(LoadListFilesTest, AFirstStartReportsOnlyThePendingList) {
  char pattern[] = "/tmp/brenvik-first-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  TStrings pending, completed;
  auto failures = LoadListFiles({{"daiban.txt", &pending}, {"wancheng.txt", &completed}});
  EXPECT_EQ(failures.size(), 1u);
  // With the pending file there, a missing completed file is reported.
  WriteBytes("daiban.txt", "p\r\n");
  failures = LoadListFiles({{"daiban.txt", &pending}, {"wancheng.txt", &completed}});
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_EQ(RowsOf(pending), std::vector<std::string>{"p"});
  // A pending file that cannot be read does not keep the completed list from loading.
  fs::remove("daiban.txt");
  fs::create_directory("daiban.txt");
  WriteBytes("wancheng.txt", "c\r\n");
  failures = LoadListFiles({{"daiban.txt", &pending}, {"wancheng.txt", &completed}});
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_EQ(RowsOf(completed), std::vector<std::string>{"c"});
  fs::current_path(old);
  fs::remove_all(dir);
}

}  // namespace
