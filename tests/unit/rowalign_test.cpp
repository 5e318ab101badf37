// Lining up the rows a window last read with the rows of its file now, for the merge of a save:
// which row of the file each row read stands for.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "lists/rowalign.h"
#include "tests/aligncheck.h"
#include "helpers.h"

namespace {

using testhelpers::PrintTo;

using aligncheck::Fault;
using aligncheck::FewestRemovedFor;
using aligncheck::LongestCommon;
using aligncheck::Matched;
using aligncheck::RemovedMatched;
using aligncheck::RunPreferringRemoved;

// Rows written as words; "-milk" is a row "milk" deleted in this window.
struct Rows {
  std::vector<std::uint64_t> hashes;
  std::vector<bool> removed;
};

Rows RowsOf(const std::vector<std::string>& words) {
  Rows rows;
  for (std::string_view word : words) {
    rows.removed.push_back(word.starts_with('-'));
    if (rows.removed.back()) word.remove_prefix(1);
    rows.hashes.push_back(std::hash<std::string_view>{}(word));
  }
  return rows;
}

struct AlignCase {
  const char* name;
  std::vector<std::string> base, now;
  std::vector<int> expected;
  std::int64_t budget = kAlignRowsBudget;
};

class AlignRowsCaseTest : public testing::TestWithParam<AlignCase> {};

TEST_P(AlignRowsCaseTest, MatchesEachRowReadToItsRowNow) {
  const AlignCase& c = GetParam();
  const Rows base = RowsOf(c.base), now = RowsOf(c.now);
  EXPECT_EQ(AlignRows(base.hashes, base.removed, now.hashes, c.budget), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlignRowsCaseTest,
    testing::Values(
        AlignCase{"nothing_read", {}, {"a"}, {}},
        AlignCase{"nothing_now", {"a", "-b"}, {}, {-1, -1}},
        // What another writer may have done, with nothing deleted here.
        AlignCase{"all_equal", {"m", "m", "m"}, {"m", "m", "m"}, {0, 1, 2}},
        AlignCase{"nothing_equal", {"a", "b"}, {"c", "d", "e"}, {-1, -1}},
        AlignCase{"appended", {"a", "b"}, {"a", "b", "c"}, {0, 1}},
        AlignCase{"same_start_only", {"a", "b", "c"}, {"a", "b", "x"}, {0, 1, -1}},
        AlignCase{"same_end_only", {"x", "b", "c"}, {"y", "b", "c"}, {-1, 1, 2}},
        AlignCase{"inserted_and_deleted",
                  {"a", "b", "c", "d", "e"},
                  {"a", "x", "b", "d", "e"},
                  {0, 2, -1, 3, 4}},
        AlignCase{"edited", {"a", "b", "c"}, {"a", "B", "c"}, {0, -1, 2}},
        AlignCase{"moved_down", {"a", "b", "c", "d"}, {"b", "c", "d", "a"}, {-1, 0, 1, 2}},
        AlignCase{"moved_up", {"a", "b", "c", "d"}, {"d", "a", "b", "c"}, {1, 2, 3, -1}},
        // Of equal rows, when fewer are left now, those deleted here stay unmatched.
        AlignCase{"first_of_two_deleted_here", {"-m", "m"}, {"m"}, {-1, 0}},
        AlignCase{"second_of_two_deleted_here", {"m", "-m"}, {"m"}, {0, -1}},
        AlignCase{"deleted_here_and_moved_there",
                  {"-milk", "bread", "milk"},
                  {"bread", "milk"},
                  {-1, 0, 1}},
        AlignCase{"run_with_two_deleted_here",
                  {"a", "-m", "m", "-m", "b"},
                  {"a", "m", "b"},
                  {0, -1, 1, -1, 2}},
        AlignCase{"equal_rows_apart", {"-milk", "eggs", "milk"}, {"milk"}, {-1, -1, 0}},
        AlignCase{"equal_rows_around_others",
                  {"milk", "apples", "-milk", "bread", "milk"},
                  {"milk", "bread", "milk"},
                  {0, -1, -1, 1, 2}},
        // Over the budget, rows that occur once on each side still line up...
        AlignCase{"over_budget_unique_rows",
                  {"a", "b", "c", "d", "e", "f"},
                  {"a", "e", "c", "d", "b", "f"},
                  {0, -1, 2, 3, -1, 5},
                  0},
        // ...and a stretch without such rows keeps only the equal rows it starts and ends with.
        AlignCase{"over_budget_equal_rows",
                  {"u", "m", "m", "a", "v"},
                  {"u", "b", "m", "m", "v"},
                  {0, -1, -1, -1, 4},
                  0}),
    [](const testing::TestParamInfo<AlignCase>& info) { return info.param.name; });

// What AlignRows holds to on any lists, and when the budget certainly suffices (`exact`), against
// the dynamic programs: a longest alignment, with the fewest removed rows for the rows of now it
// matches.
testing::AssertionResult HoldsTo(const std::vector<std::uint64_t>& base,
                                 const std::vector<bool>& removed,
                                 const std::vector<std::uint64_t>& now, std::int64_t budget,
                                 bool exact) {
  const std::vector<int> match = AlignRows(base, removed, now, budget);
  std::string fault = Fault(base, now, match);
  if (fault.empty() && !RunPreferringRemoved(base, removed, match).empty())
    fault =
        "removed row matched before a kept one in " + RunPreferringRemoved(base, removed, match);
  if (fault.empty() && exact && Matched(match) != LongestCommon(base, now))
    fault = "not a longest alignment";
  if (fault.empty() && exact &&
      RemovedMatched(removed, match) != FewestRemovedFor(base, removed, match))
    fault = "more removed rows matched than needed";
  if (fault.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << fault << ": base " << testing::PrintToString(base) << " removed "
         << testing::PrintToString(removed) << " now " << testing::PrintToString(now) << " -> "
         << testing::PrintToString(match);
}

// Every pair of lists of up to five rows of two texts, with every choice of rows removed here.
TEST(AlignRowsTest, HoldsToDynamicProgramsOnEveryShortList) {
  for (int n = 0; n <= 5; ++n)
    for (int m = 0; m <= 5; ++m)
      for (int texts = 0; texts < 1 << n; ++texts)
        for (int removedRows = 0; removedRows < 1 << n; ++removedRows)
          for (int nowTexts = 0; nowTexts < 1 << m; ++nowTexts) {
            std::vector<std::uint64_t> base(n), now(m);
            std::vector<bool> removed(n);
            for (int i = 0; i < n; ++i) {
              base[i] = texts >> i & 1;
              removed[i] = removedRows >> i & 1;
            }
            for (int j = 0; j < m; ++j) now[j] = nowTexts >> j & 1;
            ASSERT_TRUE(HoldsTo(base, removed, now, kAlignRowsBudget, true));
          }
}

// Random lists, with few distinct rows, so equal rows abound.
struct RandomCase {
  const char* name;
  int distinct;  // rows drawn from this many
  int maxRows;   // per side
  std::int64_t budget;
  bool exact;  // whether the budget certainly suffices for such lists
};

class AlignRowsRandomTest : public testing::TestWithParam<RandomCase> {};

TEST_P(AlignRowsRandomTest, HoldsToDynamicPrograms) {
  const RandomCase& c = GetParam();
  std::mt19937 random(7);
  const auto below = [&](int n) { return static_cast<int>(random() % n); };
  for (int round = 0; round < 4000; ++round) {
    std::vector<std::uint64_t> base(below(c.maxRows + 1)), now;
    std::vector<bool> removed(base.size());
    for (std::size_t i = 0; i < base.size(); ++i) {
      base[i] = below(c.distinct);
      removed[i] = below(3) == 0;
    }
    if (below(2) == 0) {
      now.resize(below(c.maxRows + 1));
      for (auto& row : now) row = below(c.distinct);
    } else {
      // Another writer's edits: each row dropped, kept or kept after a new row.
      for (std::uint64_t row : base) {
        const int edit = below(6);
        if (edit == 1) now.push_back(below(c.distinct));
        if (edit != 0) now.push_back(row);
      }
    }
    ASSERT_TRUE(HoldsTo(base, removed, now, c.budget, c.exact)) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlignRowsRandomTest,
    testing::Values(RandomCase{"one_row_text", 1, 10, kAlignRowsBudget, true},
                    RandomCase{"three_row_texts", 3, 16, kAlignRowsBudget, true},
                    RandomCase{"mostly_distinct", 24, 24, kAlignRowsBudget, true},
                    RandomCase{"no_budget", 3, 16, 0, false},
                    RandomCase{"budget_of_a_few_steps", 3, 24, 30, false}),
    [](const testing::TestParamInfo<RandomCase>& info) { return info.param.name; });

// Another writer's few changes to a list of a million rows, with rows that repeat: the alignment
// is still a longest one. Rows it inserts are new, so the rows it left are a longest alignment.
struct LargeCase {
  const char* name;
  int deletes, inserts, edits, appends;
  int repeatEvery;  // every so many rows reads "milk"
};

class AlignRowsLargeTest : public testing::TestWithParam<LargeCase> {};

TEST_P(AlignRowsLargeTest, MatchesAllRowsLeft) {
  const LargeCase& c = GetParam();
  constexpr int kRows = 1000000;
  constexpr std::uint64_t kMilk = 1;
  std::mt19937 random(11);
  std::vector<std::uint64_t> base(kRows);
  std::vector<bool> removed(kRows);
  for (int i = 0; i < kRows; ++i) {
    base[i] = i % c.repeatEvery == 0 ? kMilk : 1000 + i;
    removed[i] = random() % 20000 == 0;
  }
  std::vector<char> change(kRows, 0);  // 'd' deleted, 'i' a new row before it, 'e' edited
  for (auto [count, what] : {std::pair{c.deletes, 'd'}, {c.inserts, 'i'}, {c.edits, 'e'}})
    for (int k = 0; k < count; ++k) change[random() % kRows] = what;
  std::vector<std::uint64_t> now;
  int left = 0;
  for (int i = 0; i < kRows; ++i) {
    if (change[i] == 'i') now.push_back(5'000'000 + i);
    if (change[i] == 'e') now.push_back(6'000'000 + i);
    if (change[i] == 'i' || change[i] == 0) {
      now.push_back(base[i]);
      ++left;
    }
  }
  for (int k = 0; k < c.appends; ++k) now.push_back(7'000'000 + k);
  const std::vector<int> match = AlignRows(base, removed, now);
  EXPECT_EQ(Fault(base, now, match), "");
  EXPECT_EQ(Matched(match), left);
  EXPECT_EQ(RunPreferringRemoved(base, removed, match), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, AlignRowsLargeTest,
                         testing::Values(LargeCase{"appended", 0, 0, 0, 100, 7},
                                         LargeCase{"hundreds_of_changes", 200, 200, 200, 10, 7},
                                         LargeCase{"every_other_row_the_same", 100, 100, 100, 0, 2},
                                         LargeCase{"deletes_only", 500, 0, 0, 0, 3}),
                         [](const testing::TestParamInfo<LargeCase>& info) {
                           return info.param.name;
                         });

}  // namespace
