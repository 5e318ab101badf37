// What a start does with what it finds beside the list files: a record of a killed save is
// carried out only when it is exactly what this user's save left, and nothing outside the two
// lists and the program's own files is ever written, moved or removed, whatever the folder holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "helpers.h"
#include "lists/listfiles.h"
#include "platform/system/files.h"
#include "platform/system/ownfiles.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using testhelpers::PrintTo;

using ownfiles::TRecordEntry;
using testhelpers::ReadBytes;
using testhelpers::RowsOf;
using testhelpers::WriteBytes;

constexpr char kTemporary[] = ".daiban.txt.brenvik-abcdefghij";

// Everything under a directory: each path with what it is (a file's bytes, a link's target, a
// directory, something else).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> all;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& p = it->path();
    const auto status = fs::symlink_status(p);
    std::string what;
    if (fs::is_symlink(status))
      what = "link to " + fs::read_symlink(p).string();
    else if (fs::is_directory(status))
      what = "directory";
    else if (fs::is_regular_file(status) && fs::file_size(p) < (1 << 20))
      what = "file " + ReadBytes(p);
    else
      what = "other";
    all[p.lexically_relative(root).string()] = what;
  }
  return all;
}

// A record entry as a save makes it, for the new version and the file there now.
TRecordEntry EntryFor(TRecordEntry::Kind kind, const std::string& temporary,
                      const std::string& file) {
  TRecordEntry e;
  e.kind = kind;
  e.temporary = temporary;
  e.file = file;
  struct stat st {};
  if (lstat(temporary.c_str(), &st) == 0) {
    e.temporaryInode = st.st_ino;
    e.temporarySize = st.st_size;
    e.temporaryChangedSec = st.st_ctim.tv_sec;
    e.temporaryChangedNsec = st.st_ctim.tv_nsec;
  }
  if (stat(file.c_str(), &st) == 0) {
    e.fileDevice = st.st_dev;
    e.fileInode = st.st_ino;
    e.fileSize = st.st_size;
    e.fileModifiedSec = st.st_mtim.tv_sec;
    e.fileModifiedNsec = st.st_mtim.tv_nsec;
  }
  return e;
}

std::string RecordOf(std::vector<TRecordEntry> entries) {
  return ownfiles::EncodeRecord({std::move(entries)}, kListFileTag);
}

// The lists live in lists/ of the scratch folder; beside them and outside them are the user's
// other files, which must come through every start unchanged.
class RecoveryTest : public testhelpers::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    fs::create_directory("lists");
    fs::create_directory("private");
    WriteBytes("private/secret.txt", "her private file\n");
    chmod("private/secret.txt", 0600);
    WriteBytes("outside.txt", "a canary outside the folder\n");
    fs::current_path("lists");
    setenv("PWD", (dir_ / "lists").c_str(), 1);
    WriteBytes("daiban.txt", "p1\r\np2\r\n");
    WriteBytes("wancheng.txt", "c1\r\n");
    WriteBytes("notes.txt", "the user's notes\n");
  }

  // Starts the program's lists here; what it said on standard error.
  std::string Start() {
    testing::internal::CaptureStderr();
    failures_ = LoadListFiles({{"daiban.txt", &pending_}, {"wancheng.txt", &completed_}});
    return testing::internal::GetCapturedStderr();
  }

  std::vector<std::exception_ptr> failures_;
  TStrings pending_, completed_;
};

struct CraftedCase {
  const char* name;
  std::function<void()> arrange;  // in the lists' folder
  bool needsRoot = false;
  // The pending list is then written in place (through a link): that save needs its record,
  // and waits while something else holds the record's name.
  bool saveWaits = false;
};

class CraftedRecordTest : public RecoveryTest, public testing::WithParamInterface<CraftedCase> {};

// A record that is not exactly what a save of this user's left is never acted on: every file
// stays as it was, the record too, the lists load as they are, and standard error names it.
TEST_P(CraftedRecordTest, IsLeftAloneAndChangesNothing) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  GetParam().arrange();
  const auto before = Snapshot(dir_);
  const std::string said = Start();
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(RowsOf(pending_), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(RowsOf(completed_), std::vector<std::string>{"c1"});
  EXPECT_EQ(Snapshot(dir_), before);
  EXPECT_NE(said.find("left alone: " + (dir_ / "lists").string() + "/.brenvik-commit"),
            std::string::npos)
      << said;
  // A save goes on as if it were not there.
  pending_.Add("new");
  if (GetParam().saveWaits) {
    try {
      SaveListFiles({{"daiban.txt", &pending_}, {"wancheng.txt", &completed_}});
      ADD_FAILURE() << "saved in place without a record";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "Cannot create file \"" + (dir_ / "lists").string() +
                                 "/.brenvik-commit\". File exists");
    }
    EXPECT_EQ(ReadBytes("daiban.txt"), "p1\r\np2\r\n");
  } else {
    SaveListFiles({{"daiban.txt", &pending_}, {"wancheng.txt", &completed_}});
    EXPECT_EQ(ReadBytes("daiban.txt"), "p1\r\np2\r\nnew\r\n");
  }
  EXPECT_EQ(ReadBytes("../outside.txt"), "a canary outside the folder\n");
  EXPECT_EQ(ReadBytes("../private/secret.txt"), "her private file\n");
  EXPECT_EQ(ReadBytes("notes.txt"), "the user's notes\n");
}

void Planted(const std::string& temporaryBytes) {
  WriteBytes(kTemporary, temporaryBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CraftedRecordTest,
    testing::Values(
        CraftedCase{"absolute_paths_of_an_older_format",
                    [] {
                      WriteBytes(".brenvik-commit",
                                 "rename\0"s + fs::absolute("notes.txt").string() + "\0"s +
                                     fs::absolute("../outside.txt").string() + "\0"s);
                    }},
        CraftedCase{"a_target_outside_the_folder",
                    [] {
                      Planted("planted\r\n");
                      auto e = EntryFor(TRecordEntry::Kind::Copy, kTemporary, "daiban.txt");
                      e.file = "../outside.txt";
                      WriteBytes(".brenvik-commit", RecordOf({e}));
                    }},
        CraftedCase{"a_list_through_a_linked_directory",
                    [] {
                      fs::create_directory_symlink("..", "up");
                      Planted("planted\r\n");
                      auto e = EntryFor(TRecordEntry::Kind::Rename, kTemporary, "daiban.txt");
                      e.file = "up/outside.txt";
                      WriteBytes(".brenvik-commit", RecordOf({e}));
                    }},
        CraftedCase{"the_users_notes_over_the_completed_list",
                    [] {
                      auto e = EntryFor(TRecordEntry::Kind::Rename, "notes.txt", "wancheng.txt");
                      WriteBytes(".brenvik-commit", RecordOf({e}));
                    }},
        CraftedCase{"a_new_version_that_is_a_link",
                    [] {
                      fs::create_symlink("../private/secret.txt", kTemporary);
                      WriteBytes(".brenvik-commit", RecordOf({EntryFor(TRecordEntry::Kind::Rename,
                                                                       kTemporary, "daiban.txt")}));
                    }},
        CraftedCase{"a_new_version_that_is_a_directory",
                    [] {
                      fs::create_directory(kTemporary);
                      WriteBytes(".brenvik-commit", RecordOf({EntryFor(TRecordEntry::Kind::Rename,
                                                                       kTemporary, "daiban.txt")}));
                    }},
        CraftedCase{"a_new_version_with_a_second_name",
                    [] {
                      fs::create_hard_link("../private/secret.txt", kTemporary);
                      WriteBytes(".brenvik-commit", RecordOf({EntryFor(TRecordEntry::Kind::Rename,
                                                                       kTemporary, "daiban.txt")}));
                    }},
        CraftedCase{"a_new_version_made_at_another_moment",
                    [] {
                      Planted("planted\r\n");
                      auto e = EntryFor(TRecordEntry::Kind::Rename, kTemporary, "daiban.txt");
                      e.temporaryChangedNsec = (e.temporaryChangedNsec + 1) % 1000000000;
                      WriteBytes(".brenvik-commit", RecordOf({e}));
                    }},
        CraftedCase{"a_list_file_replaced_since",
                    [] {
                      Planted("planted\r\n");
                      auto e = EntryFor(TRecordEntry::Kind::Rename, kTemporary, "daiban.txt");
                      e.fileInode += 1;
                      WriteBytes(".brenvik-commit", RecordOf({e}));
                    }},
        CraftedCase{"a_copy_into_a_list_that_is_now_a_link",
                    [] {
                      Planted("planted\r\n");
                      auto e = EntryFor(TRecordEntry::Kind::Copy, kTemporary, "daiban.txt");
                      fs::rename("daiban.txt", "../daiban-real.txt");
                      fs::create_symlink("../daiban-real.txt", "daiban.txt");
                      WriteBytes(".brenvik-commit", RecordOf({e}));
                    },
                    false, true},
        CraftedCase{"a_checksum_that_does_not_match",
                    [] {
                      Planted("planted\r\n");
                      std::string text = RecordOf(
                          {EntryFor(TRecordEntry::Kind::Rename, kTemporary, "daiban.txt")});
                      text[text.find("daiban")] = 'D';
                      WriteBytes(".brenvik-commit", text);
                    }},
        CraftedCase{"garbage",
                    [] {
                      WriteBytes(".brenvik-commit",
                                 "\x7f"
                                 "ELF garbage\n\0\0\xff"s);
                    }},
        CraftedCase{"the_record_a_link_to_a_record_elsewhere",
                    [] {
                      Planted("planted\r\n");
                      WriteBytes("../record", RecordOf({EntryFor(TRecordEntry::Kind::Rename,
                                                                 kTemporary, "daiban.txt")}));
                      fs::create_symlink("../record", ".brenvik-commit");
                    }},
        CraftedCase{"the_record_with_a_second_name",
                    [] {
                      Planted("planted\r\n");
                      WriteBytes("../record", RecordOf({EntryFor(TRecordEntry::Kind::Rename,
                                                                 kTemporary, "daiban.txt")}));
                      fs::create_hard_link("../record", ".brenvik-commit");
                    }},
        CraftedCase{"the_record_a_fifo", [] { ASSERT_EQ(mkfifo(".brenvik-commit", 0600), 0); }},
        CraftedCase{"the_record_a_link_to_an_endless_device",
                    [] { fs::create_symlink("/dev/zero", ".brenvik-commit"); }},
        CraftedCase{"the_record_64_gib_of_holes",
                    [] {
                      WriteBytes(".brenvik-commit", "");
                      ASSERT_EQ(truncate(".brenvik-commit", off_t(64) << 30), 0);
                    }},
        CraftedCase{"the_record_of_another_user",
                    [] {
                      Planted("planted\r\n");
                      WriteBytes(".brenvik-commit", RecordOf({EntryFor(TRecordEntry::Kind::Rename,
                                                                       kTemporary, "daiban.txt")}));
                      ASSERT_EQ(chown(".brenvik-commit", 65534, 65534), 0);
                    },
                    true},
        CraftedCase{"a_new_version_of_another_user",
                    [] {
                      Planted("planted\r\n");
                      ASSERT_EQ(chown(kTemporary, 65534, 65534), 0);
                      WriteBytes(".brenvik-commit", RecordOf({EntryFor(TRecordEntry::Kind::Rename,
                                                                       kTemporary, "daiban.txt")}));
                    },
                    true}),
    [](const testing::TestParamInfo<CraftedCase>& info) { return info.param.name; });

// Files in the program's exact pattern that are not a killed save's of this user's (a link, a
// directory, another user's file) stay, and the link's target with them; so do the user's own
// files that merely begin like the program's.
TEST_F(RecoveryTest, OnlyTheProgramsOwnLeftoversAreRemoved) {
  const std::vector<std::string> users{".brenvik-commit-notes",
                                       ".daiban.txt.brenvik-notes",
                                       ".wancheng.txt.brenvik-backup-2024",
                                       ".daiban.txt.brenvik-ABCDEFGHIJ",
                                       ".daiban.txt.brenvik-abcdefghijk",
                                       ".brenvik-lock-notes"};
  for (const std::string& name : users) WriteBytes(name, "the user's own");
  fs::create_symlink("../private/secret.txt", ".wancheng.txt.brenvik-0123456789");
  fs::create_directory(".brenvik-commit-0123456789");
  WriteBytes(".daiban.txt.brenvik-zzzzzzzzzz", "a killed save's half file");
  const std::string said = Start();
  EXPECT_FALSE(fs::exists(".daiban.txt.brenvik-zzzzzzzzzz"));
  for (const std::string& name : users) EXPECT_EQ(ReadBytes(name), "the user's own") << name;
  EXPECT_TRUE(fs::is_symlink(".wancheng.txt.brenvik-0123456789"));
  EXPECT_EQ(ReadBytes("../private/secret.txt"), "her private file\n");
  EXPECT_TRUE(fs::is_directory(".brenvik-commit-0123456789"));
  EXPECT_NE(said.find(".wancheng.txt.brenvik-0123456789"), std::string::npos) << said;
  EXPECT_NE(said.find(".brenvik-commit-0123456789"), std::string::npos) << said;
}

// A list file that is a link planted by another user where others may write is not followed:
// neither read nor written through.
TEST_F(RecoveryTest, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  chmod(".", 01777);
  fs::remove("daiban.txt");
  fs::create_symlink("../private/secret.txt", "daiban.txt");
  ASSERT_EQ(lchown("daiban.txt", 65534, 65534), 0);
  TStrings list;
  EXPECT_THROW(LoadListFile("daiban.txt", list), EFOpenError);
  list.Add("x");
  EXPECT_THROW(SaveListFile(list, "daiban.txt"), EFCreateError);
  EXPECT_EQ(ReadBytes("../private/secret.txt"), "her private file\n");
  EXPECT_TRUE(fs::is_symlink("daiban.txt"));
}

// A list that is a link to a file not there yet: a link another user swaps in while the save is
// under way is never followed, not even to make the file it names.
TEST_F(RecoveryTest, ALinkSwappedInDuringASaveIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link away";
  chmod(".", 0777);
  fs::remove("wancheng.txt");
  fs::create_symlink("nowhere-yet.txt", "wancheng.txt");  // the user's own
  Start();
  pending_.Add("b");
  completed_.Add("c");
  bool swapped = false;
  SetReplaceFaultForTesting([&](ReplaceStep step) {
    if (step == ReplaceStep::CreateTemporary && !swapped) {
      swapped = true;
      fs::remove("wancheng.txt");
      fs::create_symlink("../private/planted-by-another-user", "wancheng.txt");
      if (lchown("wancheng.txt", 65534, 65534) != 0) std::abort();
    }
    return 0;
  });
  try {
    SaveListFiles({{"daiban.txt", &pending_}, {"wancheng.txt", &completed_}});
  } catch (const EStreamError&) {
  }
  SetReplaceFaultForTesting({});
  EXPECT_FALSE(fs::exists("../private/planted-by-another-user"));
  EXPECT_FALSE(fs::exists("nowhere-yet.txt")) << "a file made for a save that did not happen";
}

}  // namespace
