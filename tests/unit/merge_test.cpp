// Two writers of the same list files: two copies of the program in one folder, or the program and
// another program (an editor, a sync tool). Whatever one of them did to a file is still there after
// the other saves.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "helpers.h"
#include "lists/commands.h"
#include "lists/listfiles.h"
#include "platform/system/files.h"
#include "tests/mergemodel.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using testhelpers::PrintTo;

using testhelpers::ReadBytes;
using testhelpers::RowsOf;
using testhelpers::WriteBytes;

// Another program rewrites a file by writing a new one and renaming it over the old.
void ReplaceByRename(const fs::path& path, const std::string& bytes) {
  WriteBytes(path.string() + ".new", bytes);
  fs::rename(path.string() + ".new", path);
}

int IndexOf(const TStrings& s, const std::string& row) {
  for (int i = s.Count() - 1; i >= 0; --i)
    if (s[i] == row) return i;
  return -1;
}

// One copy of the program: its two lists, loaded as at its start.
struct Copy {
  TStrings pending, completed;
  std::vector<ListFile> Files() { return {{"daiban.txt", &pending}, {"wancheng.txt", &completed}}; }
  void Start() { LoadListFiles(Files()); }
  void Close() { SaveListFiles(Files()); }
  void Add(const std::string& row) { AddItem(row, pending); }
  void Complete(const std::string& row) { MoveItem(pending, IndexOf(pending, row), completed); }
  void CompleteAt(int index) { MoveItem(pending, index, completed); }
  void Reopen(const std::string& row) { MoveItem(completed, IndexOf(completed, row), pending); }
  void DeletePending(const std::string& row) { DeleteItem(pending, IndexOf(pending, row)); }
  void DeletePendingAt(int index) { DeleteItem(pending, index); }
};

using TwoWritersTest = testhelpers::ScratchFolderTest;

struct TwoCopiesCase {
  const char* name;
  std::string pending, completed;             // the files at the start of both
  std::function<void(Copy& a, Copy& b)> work;  // what the user does in each
  bool aClosesFirst;
  std::string pendingAfter, completedAfter;
};

class TwoCopiesTest : public TwoWritersTest, public testing::WithParamInterface<TwoCopiesCase> {};

// Two copies in one folder, each changing its lists, closing one after the other: nothing either
// of them did is lost, and the second shows the merged lists afterwards.
TEST_P(TwoCopiesTest, TheSecondCloserMergesWhatTheFirstWrote) {
  const TwoCopiesCase& c = GetParam();
  if (c.pending != "<missing>") WriteBytes("daiban.txt", c.pending);
  if (c.completed != "<missing>") WriteBytes("wancheng.txt", c.completed);
  Copy a, b;
  a.Start();
  b.Start();
  c.work(a, b);
  Copy& first = c.aClosesFirst ? a : b;
  Copy& second = c.aClosesFirst ? b : a;
  first.Close();
  second.Close();
  EXPECT_EQ(ReadBytes("daiban.txt"), c.pendingAfter);
  EXPECT_EQ(ReadBytes("wancheng.txt"), c.completedAfter);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"daiban.txt", "wancheng.txt"}));
  // The second copy's lists are what is on disk now, and saving again changes nothing.
  second.pending.Add("x");
  second.pending.Delete(second.pending.Count() - 1);
  second.Close();
  EXPECT_EQ(ReadBytes("daiban.txt"), c.pendingAfter);
  EXPECT_EQ(ReadBytes("wancheng.txt"), c.completedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TwoCopiesTest,
    testing::Values(TwoCopiesCase{"each_adds_a_closes_first", "x\r\n", "",
                                  [](Copy& a, Copy& b) {
                                    a.Add("a");
                                    b.Add("b");
                                  },
                                  true, "x\r\na\r\nb\r\n", ""},
                    TwoCopiesCase{"each_adds_b_closes_first", "x\r\n", "",
                                  [](Copy& a, Copy& b) {
                                    a.Add("a");
                                    b.Add("b");
                                  },
                                  false, "x\r\nb\r\na\r\n", ""},
                    TwoCopiesCase{"a_moves_b_adds_a_first", "x\r\ny\r\n", "",
                                  [](Copy& a, Copy& b) {
                                    a.Complete("x");
                                    b.Add("b");
                                  },
                                  true, "y\r\nb\r\n", "x\r\n"},
                    TwoCopiesCase{"a_moves_b_adds_b_first", "x\r\ny\r\n", "",
                                  [](Copy& a, Copy& b) {
                                    a.Complete("x");
                                    b.Add("b");
                                  },
                                  false, "y\r\nb\r\n", "x\r\n"},
                    // The same change made twice is made once.
                    TwoCopiesCase{"both_move_the_same_row", "x\r\ny\r\n", "",
                                  [](Copy& a, Copy& b) {
                                    a.Complete("x");
                                    b.Complete("x");
                                  },
                                  true, "y\r\n", "x\r\n"},
                    TwoCopiesCase{"both_delete_the_same_row", "x\r\ny\r\nz\r\n", "",
                                  [](Copy& a, Copy& b) {
                                    a.DeletePending("y");
                                    b.DeletePending("y");
                                  },
                                  true, "x\r\nz\r\n", ""},
                    TwoCopiesCase{"both_delete_the_first_of_equal_rows",
                                  "milk\r\nbread\r\nmilk\r\n", "",
                                  [](Copy& a, Copy& b) {
                                    a.DeletePendingAt(0);
                                    b.DeletePendingAt(0);
                                  },
                                  true, "bread\r\nmilk\r\n", ""},
                    TwoCopiesCase{"each_deletes_another_of_equal_rows", "m\r\nx\r\nm\r\n", "",
                                  [](Copy& a, Copy& b) {
                                    a.DeletePendingAt(0);
                                    b.DeletePendingAt(2);
                                  },
                                  true, "x\r\n", ""},
                    TwoCopiesCase{"both_move_equal_rows_added_in_between", "m\r\nm\r\n", "",
                                  [](Copy& a, Copy& b) {
                                    a.Add("m");
                                    b.Complete("m");
                                  },
                                  true, "m\r\nm\r\n", "m\r\n"},
                    // Which of two equal rows the other writer moved, the files cannot tell: both
                    // rows stay, one of them pending, rather than one of them lost.
                    TwoCopiesCase{"each_moves_another_of_equal_rows", "m\r\nm\r\n", "",
                                  [](Copy& a, Copy& b) {
                                    a.CompleteAt(0);
                                    b.CompleteAt(1);
                                  },
                                  true, "m\r\n", "m\r\n"},
                    TwoCopiesCase{"a_completes_what_b_deletes", "x\r\ny\r\n", "",
                                  [](Copy& a, Copy& b) {
                                    a.Complete("x");
                                    b.DeletePending("x");
                                  },
                                  true, "y\r\n", "x\r\n"},
                    TwoCopiesCase{"b_completes_what_a_deleted", "x\r\ny\r\n", "",
                                  [](Copy& a, Copy& b) {
                                    a.DeletePending("x");
                                    b.Complete("x");
                                  },
                                  true, "y\r\n", "x\r\n"},
                    TwoCopiesCase{"a_deletes_what_b_reopens", "", "d\r\ne\r\n",
                                  [](Copy& a, Copy& b) {
                                    a.completed.Delete(0);
                                    b.Reopen("d");
                                  },
                                  true, "d\r\n", "e\r\n"},
                    TwoCopiesCase{"a_first_start_b_adds_too", "<missing>", "<missing>",
                                  [](Copy& a, Copy& b) {
                                    a.Add("a");
                                    b.Add("b");
                                  },
                                  true, "a\r\nb\r\n", ""}),
    [](const testing::TestParamInfo<TwoCopiesCase>& info) { return info.param.name; });

struct OtherProgramCase {
  const char* name;
  std::string before;                      // daiban.txt at the program's start
  std::function<void(Copy&)> work;         // what the user does meanwhile
  std::function<void()> other;             // what another program does meanwhile
  std::string after;                       // daiban.txt once the program has closed
};

class OtherProgramTest : public TwoWritersTest, public testing::WithParamInterface<OtherProgramCase> {};

TEST_P(OtherProgramTest, WhatItDidStays) {
  const OtherProgramCase& c = GetParam();
  WriteBytes("daiban.txt", c.before);
  WriteBytes("wancheng.txt", "");
  Copy copy;
  copy.Start();
  c.work(copy);
  c.other();
  copy.Close();
  EXPECT_EQ(ReadBytes("daiban.txt"), c.after);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"daiban.txt", "wancheng.txt"}));
  // The list shows what the file shows now.
  TStrings reread;
  LoadListFile("daiban.txt", reread);
  EXPECT_EQ(RowsOf(copy.pending), RowsOf(reread));
}

void Nothing(Copy&) {}

INSTANTIATE_TEST_SUITE_P(
    Cases, OtherProgramTest,
    testing::Values(
        // An appended line stays, byte for byte, when the window changed nothing.
        OtherProgramCase{"appends_nothing_changed_here", "x\r\n", Nothing,
                         [] { std::ofstream("daiban.txt", std::ios::app) << "appended\n"; },
                         "x\r\nappended\n"},
        OtherProgramCase{"appends_while_a_row_is_added_here", "x\r\n", [](Copy& c) { c.Add("a"); },
                         [] { std::ofstream("daiban.txt", std::ios::app) << "appended\r\n"; },
                         "x\r\nappended\r\na\r\n"},
        OtherProgramCase{"deletes_a_row", "x\r\ny\r\nz\r\n", [](Copy& c) { c.Add("a"); },
                         [] { WriteBytes("daiban.txt", "x\r\nz\r\n"); }, "x\r\nz\r\na\r\n"},
        OtherProgramCase{"edits_a_row_while_another_is_deleted_here", "x\r\ny\r\nz\r\n",
                         [](Copy& c) { c.DeletePending("z"); },
                         [] { WriteBytes("daiban.txt", "x\r\nY edited\r\nz\r\n"); },
                         "x\r\nY edited\r\n"},
        OtherProgramCase{"replaces_it_by_a_rename", "x\r\ny\r\n",
                         [](Copy& c) { c.DeletePending("x"); },
                         [] { ReplaceByRename("daiban.txt", "x\r\ny\r\nw\r\n"); }, "y\r\nw\r\n"},
        OtherProgramCase{"deletes_the_row_deleted_here_too", "x\r\ny\r\nz\r\n",
                         [](Copy& c) { c.DeletePending("y"); },
                         [] { WriteBytes("daiban.txt", "x\r\nz\r\n"); }, "x\r\nz\r\n"},
        // Of equal rows, the one nearest to where the deleted one stood goes.
        OtherProgramCase{"puts_a_line_before_equal_rows", "d\r\nx\r\nd\r\n",
                         [](Copy& c) { c.DeletePendingAt(2); },
                         [] { WriteBytes("daiban.txt", "top\r\nd\r\nx\r\nd\r\n"); },
                         "top\r\nd\r\nx\r\n"},
        OtherProgramCase{
            "appends_after_equal_rows", "d\r\nx\r\nd\r\n", [](Copy& c) { c.DeletePendingAt(0); },
            [] { std::ofstream("daiban.txt", std::ios::app) << "d\r\n"; }, "x\r\nd\r\nd\r\n"},
        // A row edited outside while it was deleted here stays, as edited.
        OtherProgramCase{
            "edits_the_row_deleted_here", "x\r\ny\r\nz\r\n", [](Copy& c) { c.DeletePending("y"); },
            [] { WriteBytes("daiban.txt", "x\r\ny edited\r\nz\r\n"); }, "x\r\ny edited\r\nz\r\n"},
        // Rows reordered outside keep their order; the row deleted here goes wherever it went.
        OtherProgramCase{"reorders_the_rows", "x\r\ny\r\nz\r\n",
                         [](Copy& c) { c.DeletePending("z"); },
                         [] { WriteBytes("daiban.txt", "z\r\nx\r\ny\r\n"); }, "x\r\ny\r\n"},
        OtherProgramCase{"reorders_equal_rows", "m\r\nx\r\nm\r\n",
                         [](Copy& c) { c.DeletePendingAt(0); },
                         [] { WriteBytes("daiban.txt", "x\r\nm\r\nm\r\n"); }, "x\r\nm\r\n"},
        // A file that could not be read at the start and is gone now has nothing to keep.
        OtherProgramCase{"removes_it", "x\r\n", [](Copy& c) { c.Add("a"); },
                         [] { fs::remove("daiban.txt"); }, "x\r\na\r\n"}),
    [](const testing::TestParamInfo<OtherProgramCase>& info) { return info.param.name; });

// Another program replaces a list file while the save is under way, after the save has read it:
// before the change is recorded, or between that and the files taking their new contents. The
// save notices, reads it again, merges, and loses nothing of either.
struct RaceCase {
  const char* name;
  ReplaceStep step;  // where the other program strikes, once
  const char* file;
  std::string replacement;
  std::string pendingAfter, completedAfter;
};

class RaceTest : public TwoWritersTest, public testing::WithParamInterface<RaceCase> {};

TEST_P(RaceTest, TheOtherProgramsVersionIsMerged) {
  const RaceCase& c = GetParam();
  WriteBytes("daiban.txt", "a\r\nb\r\n");
  WriteBytes("wancheng.txt", "");
  Copy copy;
  copy.Start();
  copy.Complete("a");
  copy.Add("mine");
  int strikes = 0;
  SetReplaceFaultForTesting([&](ReplaceStep step) {
    if (step == c.step && strikes++ == 0) ReplaceByRename(c.file, c.replacement);
    return 0;
  });
  copy.Close();
  SetReplaceFaultForTesting({});
  EXPECT_EQ(strikes > 1, true) << "the save went on after the other program's change";
  EXPECT_EQ(ReadBytes("daiban.txt"), c.pendingAfter);
  EXPECT_EQ(ReadBytes("wancheng.txt"), c.completedAfter);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"daiban.txt", "wancheng.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, RaceTest,
    testing::Values(RaceCase{"pending_before_the_record", ReplaceStep::Sync, "daiban.txt",
                             "a\r\nb\r\nedited\r\n", "b\r\nedited\r\nmine\r\n", "a\r\n"},
                    RaceCase{"pending_after_the_record", ReplaceStep::Record, "daiban.txt",
                             "a\r\nb\r\nedited\r\n", "b\r\nedited\r\nmine\r\n", "a\r\n"},
                    RaceCase{"completed_before_the_record", ReplaceStep::Sync, "wancheng.txt",
                             "w\r\n", "b\r\nmine\r\n", "w\r\na\r\n"},
                    RaceCase{"completed_after_the_record", ReplaceStep::Record, "wancheng.txt",
                             "w\r\n", "b\r\nmine\r\n", "w\r\na\r\n"}),
    [](const testing::TestParamInfo<RaceCase>& info) { return info.param.name; });

// A file changed under every attempt: after a few the save gives up with the create failure,
// and what is on disk is the other program's.
TEST_F(TwoWritersTest, AFileChangedUnderEveryAttemptFailsTheSave) {
  WriteBytes("daiban.txt", "a\r\n");
  WriteBytes("wancheng.txt", "");
  Copy copy;
  copy.Start();
  copy.Add("mine");
  int version = 0;
  SetReplaceFaultForTesting([&](ReplaceStep step) {
    if (step == ReplaceStep::Sync)
      ReplaceByRename("daiban.txt", std::string("v") + std::to_string(++version) + "\r\n");
    return 0;
  });
  try {
    copy.Close();
    ADD_FAILURE() << "saved";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + (dir_ / "daiban.txt").string() +
                               "\". Resource temporarily unavailable");
  }
  SetReplaceFaultForTesting({});
  EXPECT_EQ(ReadBytes("daiban.txt"), std::string("v") + std::to_string(version) + "\r\n");
  EXPECT_EQ(RowsOf(copy.pending), (std::vector<std::string>{"a", "mine"}));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"daiban.txt", "wancheng.txt"}));
  copy.Close();
  EXPECT_EQ(ReadBytes("daiban.txt"), std::string("v") + std::to_string(version) + "\r\nmine\r\n");
}

// Three copies started on the same files, each moving a row of its own and adding one, save at
// the same instant, round after round: every row is in exactly one file, exactly once.
TEST_F(TwoWritersTest, ThreeCopiesSavingAtOnceKeepEveryRowOnce) {
  for (int round = 0; round < 30; ++round) {
    WriteBytes("daiban.txt", "a\r\nb\r\nc\r\nshared\r\n");
    WriteBytes("wancheng.txt", "");
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> copies;
    for (const char* row : {"a", "b", "c"}) {
      const pid_t pid = fork();
      if (pid == 0) {
        Copy copy;
        copy.Start();
        copy.Complete(row);
        copy.Add(std::string("new ") + row);
        close(go[1]);
        char c;
        if (read(go[0], &c, 1) != 0) _exit(3);  // all start when the pipe closes
        try {
          copy.Close();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "%s\n", e.what());
          _exit(2);
        }
        _exit(0);
      }
      copies.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    for (const pid_t pid : copies) {
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    TStrings pending, completed;
    pending.SetText(ReadBytes("daiban.txt"));
    completed.SetText(ReadBytes("wancheng.txt"));
    std::vector<std::string> rows = RowsOf(pending), done = RowsOf(completed);
    std::sort(rows.begin(), rows.end());
    std::sort(done.begin(), done.end());
    ASSERT_EQ(rows, (std::vector<std::string>{"new a", "new b", "new c", "shared"}))
        << "round " << round;
    ASSERT_EQ(done, (std::vector<std::string>{"a", "b", "c"})) << "round " << round;
    ASSERT_EQ(Entries(), (std::vector<std::string>{"daiban.txt", "wancheng.txt"}))
        << "round " << round;
  }
}

// Random work of two copies, against the model of the merge: exactly its result where every row
// differs from every other, and its rules where rows repeat ("milk" twice, empty rows).
struct ModelCase {
  const char* name;
  bool distinct;
  int scenarios;
};

class MergeModelTest : public TwoWritersTest, public testing::WithParamInterface<ModelCase> {};

TEST_P(MergeModelTest, TheSecondSaveKeepsTheModelsRules) {
  using mergemodel::Lists;
  const bool distinct = GetParam().distinct;
  const std::vector<std::string> repeated{"milk", "bread", "milk", "", "eggs"};
  std::mt19937 random(20261213);
  int exact = 0;
  for (int scenario = 0; scenario < GetParam().scenarios; ++scenario) {
    int next = 1;
    const auto text = [&](bool typed) {
      if (distinct) return std::string(typed ? "typed " : "row ") + std::to_string(next);
      std::string t = repeated[random() % repeated.size()];
      return typed && t.empty() ? std::string("milk") : t;
    };
    Lists base;
    for (int k = 0; k < 2; ++k)
      for (int n = static_cast<int>(random() % 6); n > 0; --n)
        base[k].push_back({text(false), next++});
    for (int k = 0; k < 2; ++k) WriteBytes(mergemodel::kFiles[k], mergemodel::Written(base[k]));
    mergemodel::Copy a, b;
    ASSERT_TRUE(a.Start(base) && b.Start(base));
    std::string story = "files";
    for (int k = 0; k < 2; ++k)
      for (const auto& row : base[k])
        story += std::string(" ") + std::to_string(k) + ":'" + row.text + "'";
    story += ";";
    for (mergemodel::Copy* copy : {&a, &b}) {
      story += copy == &a ? " a:" : "; b:";
      for (int steps = static_cast<int>(random() % 7); steps > 0; --steps) {
        const int op = static_cast<int>(random() % 5), k = op % 2;
        if (op == 0) {
          const std::string typed = text(true);
          copy->Add(typed, next++);
          story += " add '" + typed + "'";
        } else if (!copy->model[k].empty()) {
          const int row = static_cast<int>(random() % copy->model[k].size());
          story += std::string(op <= 2 ? " move " : " delete ") + std::to_string(k) + "/" +
                   std::to_string(row);
          if (op <= 2) {
            copy->Move(k, row);
          } else {
            copy->Delete(k, row);
          }
        }
      }
    }
    a.Close();
    b.Close();
    const Lists expected = mergemodel::Expected(base, a, b);
    // Where the second took a row back to its list, it stands last in the second's list, and there
    // it goes in the file too.
    const bool exactCase = distinct && !mergemodel::MovedBack(base, b);
    exact += exactCase;
    for (int k = 0; k < 2; ++k) {
      TStrings file;
      file.SetText(ReadBytes(mergemodel::kFiles[k]));
      const std::vector<std::string> merged = RowsOf(file);
      if (exactCase) {
        ASSERT_EQ(merged, mergemodel::Texts(expected[k]))
            << "scenario " << scenario << ", list " << k << ": " << story;
      }
      ASSERT_EQ(mergemodel::BrokenRule(base, a, b, k, merged), "")
          << "scenario " << scenario << ", list " << k << ": " << story;
      ASSERT_EQ(RowsOf(b.lists[k]), merged)
          << "scenario " << scenario << ": the second shows its file";
    }
  }
  if (distinct) {
    EXPECT_GT(exact, GetParam().scenarios / 2) << "too few scenarios held to the exact result";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, MergeModelTest,
                         testing::Values(ModelCase{"all_different", true, 600},
                                         ModelCase{"repeated", false, 600}),
                         [](const testing::TestParamInfo<ModelCase>& info) {
                           return info.param.name;
                         });

// What a list does not show is kept: the bytes after a zero byte, and the rows added go after
// them.
struct HiddenBytesCase {
  const char* name;
  std::string file;
  std::function<void(Copy&)> work;
  std::string after;
};

class HiddenBytesTest : public TwoWritersTest, public testing::WithParamInterface<HiddenBytesCase> {};

TEST_P(HiddenBytesTest, AreKeptByEverySave) {
  WriteBytes("daiban.txt", GetParam().file);
  WriteBytes("wancheng.txt", "");
  struct stat before {};
  stat("daiban.txt", &before);
  Copy copy;
  copy.Start();
  GetParam().work(copy);
  copy.Close();
  EXPECT_EQ(ReadBytes("daiban.txt"), GetParam().after);
  if (GetParam().after == GetParam().file) {
    struct stat after {};
    stat("daiban.txt", &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << "a file with nothing changed was written";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HiddenBytesTest,
    testing::Values(
        HiddenBytesCase{"zero_byte_nothing_changed", "one\r\ntw\0o\r\nthree\r\n"s, Nothing,
                        "one\r\ntw\0o\r\nthree\r\n"s},
        HiddenBytesCase{"zero_byte_row_added", "one\r\ntw\0o\r\nthree\r\n"s,
                        [](Copy& c) { c.Add("x"); }, "one\r\ntw\0o\r\nthree\r\nx\r\n"s},
        HiddenBytesCase{"zero_byte_row_deleted_and_added", "one\r\ntw\0o\r\nthree\r\n"s,
                        [](Copy& c) {
                          c.DeletePending("one");
                          c.Add("x");
                        },
                        "tw\r\n\0o\r\nthree\r\nx\r\n"s},
        HiddenBytesCase{"utf16_nothing_changed", "\xFF\xFEh\0i\0\r\0\n\0"s, Nothing,
                        "\xFF\xFEh\0i\0\r\0\n\0"s},
        HiddenBytesCase{"utf16_row_added", "\xFF\xFEh\0i\0"s, [](Copy& c) { c.Add("x"); },
                        "\xFF\xFEh\0i\0x\r\n"s}),
    [](const testing::TestParamInfo<HiddenBytesCase>& info) { return info.param.name; });

TEST_F(TwoWritersTest, ASparseFileOfEightGigabytesOpensEmptyAndIsNeverTouched) {
  WriteBytes("daiban.txt", "");
  ASSERT_EQ(truncate("daiban.txt", off_t(8) << 30), 0);
  WriteBytes("wancheng.txt", "");
  struct stat before {};
  stat("daiban.txt", &before);
  Copy copy;
  EXPECT_TRUE(LoadListFiles(copy.Files()).empty());
  EXPECT_EQ(copy.pending.Count(), 0);
  copy.Close();
  struct stat after {};
  stat("daiban.txt", &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // A row added goes after all of its bytes, and the holes stay holes.
  copy.Add("x");
  copy.Close();
  stat("daiban.txt", &after);
  EXPECT_EQ(after.st_size, (off_t(8) << 30) + 3);
  EXPECT_LT(after.st_blocks, 1024);
  std::ifstream in("daiban.txt", std::ios::binary);
  in.seekg((off_t(8) << 30) - 1);
  std::string end(4, '?');
  in.read(end.data(), 4);
  EXPECT_EQ(end, "\0x\r\n"s);
}

}  // namespace
