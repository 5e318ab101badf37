// The rows of a list: line splitting, text, and the list's capacity.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "helpers.h"
#include "platform/forms/classes.h"
#include "platform/system/sysutils.h"

namespace {

using testhelpers::PrintTo;

using testhelpers::RowsOf;

using namespace std::string_literals;

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> rows;
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, SplitsAsTheLineRulesSay) {
  TStrings s;
  s.SetText(GetParam().text);
  EXPECT_EQ(RowsOf(s), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    LineBreaks, SplitTest,
    testing::Values(
        SplitCase{"empty", "", {}},
        SplitCase{"no_final_break", "a\r\nb", {"a", "b"}},
        SplitCase{"crlf", "a\r\nb\r\n", {"a", "b"}},
        SplitCase{"lf", "a\nb\n", {"a", "b"}},
        SplitCase{"cr", "a\rb\r", {"a", "b"}},
        SplitCase{"lf_cr_gives_an_empty_row", "a\n\rb", {"a", "", "b"}},
        SplitCase{"cr_cr_lf_gives_an_empty_row", "a\r\r\nb", {"a", "", "b"}},
        SplitCase{"one_crlf_is_one_empty_row", "\r\n", {""}},
        SplitCase{"two_breaks_at_the_end", "a\r\n\r\n", {"a", ""}},
        SplitCase{"empty_lines_in_the_middle", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
        SplitCase{"zero_byte_ends_the_text", "ab\0cd\r\nef"s, {"ab"}},
        SplitCase{"zero_byte_first", "\0abc"s, {}},
        SplitCase{"zero_byte_at_a_line_start", "a\r\n\0b"s, {"a"}},
        SplitCase{"blanks_and_tabs_kept", " \ta b\t \r\n", {" \ta b\t "}},
        SplitCase{"utf8_bom_is_row_text", "\xEF\xBB\xBFitem\r\n", {"\xEF\xBB\xBFitem"}},
        SplitCase{"utf16_stops_at_first_zero", "\xFF\xFE" "a\0b\0"s, {"\xFF\xFE" "a"}},
        SplitCase{"invalid_utf8_bytes_kept", "\x80\xFF\xC3(\r\n", {"\x80\xFF\xC3("}},
        SplitCase{"repeated_lines", "x\r\nx\r\nx\r\n", {"x", "x", "x"}},
        SplitCase{"long_line_across_vector_width", std::string(70, 'q') + "\n" + std::string(33, 'r'),
                  {std::string(70, 'q'), std::string(33, 'r')}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(StringsTest, AppendedRowsSurviveLaterChanges) {
  TStrings s;
  s.SetText("one\r\ntwo\r\n"s);
  const std::string big(100000, 'b');
  for (int i = 0; i < 2000; ++i) s.Add("row " + std::to_string(i));
  s.Add(big);
  s.Delete(0);
  EXPECT_EQ(s[0], "two");
  EXPECT_EQ(s[1], "row 0");
  EXPECT_EQ(s[2000], "row 1999");
  EXPECT_EQ(s[2001], big);
  EXPECT_EQ(s.Count(), 2002);
}

TEST(StringsTest, AddingARowOfTheSameListCopiesItFirst) {
  TStrings s;
  s.Add("self");
  for (int i = 0; i < 100; ++i) s.Add(s[i]);
  EXPECT_EQ(s[100], "self");
}

TEST(StringsTest, AFullListRefusesTheRowAndKeepsTheRest) {
  TStrings s;
  s.SetMaxCount(2);
  s.Add("a");
  s.Add("b");
  try {
    s.Add("c");
    FAIL() << "no failure";
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "Unable to insert a line");
  }
  EXPECT_EQ(RowsOf(s), (std::vector<std::string>{"a", "b"}));
}

TEST(StringsTest, AFullListKeepsTheLinesReadBeforeIt) {
  TStrings s;
  s.SetMaxCount(2);
  EXPECT_THROW(s.SetText("1\r\n2\r\n3\r\n"s), EStringListError);
  EXPECT_EQ(RowsOf(s), (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(s.Updating());
}

TEST(StringsTest, IndexOutOfRangeFails) {
  TStrings s;
  s.Add("a");
  EXPECT_THROW(s.Get(1), EStringListError);
  EXPECT_THROW(s.Get(-1), EStringListError);
  EXPECT_THROW(s.Delete(1), EStringListError);
}

// Records what an observer is told.
class Recorder : public TStringsObserver {
 public:
  std::vector<std::string> log;
  void RowsInserted(int f, int l) override { log.push_back("inserted " + Range(f, l)); }
  void RowsRemoved(int f, int l) override { log.push_back("removed " + Range(f, l)); }
  void Changed() override { log.push_back("changed"); }

 private:
  static std::string Range(int f, int l) { return std::to_string(f) + "-" + std::to_string(l); }
};

TEST(StringsTest, ObserversSeeSingleChangesAndOneResetPerUpdate) {
  TStrings s;
  Recorder r;
  s.SetObserver(&r);
  s.Add("a");
  s.Delete(0);
  s.SetText("x\r\ny\r\n"s);
  s.Clear();
  EXPECT_EQ(r.log, (std::vector<std::string>{"inserted 0-0", "removed 0-0", "changed",
                                             "removed 0-1"}));
}

}  // namespace

namespace {

// A plain model of a list: the rows, and what was removed of the base since it was marked.
struct Model {
  std::vector<std::string> rows;
  std::vector<std::string> base;       // the base, in its order
  std::vector<bool> baseAlive;         // which base rows are still there
  std::vector<int> placeOf;            // for each row: its place in the base, or -1 when added
                                       // (-2 when moved in from another list)
  std::vector<TStrings::TRemovedRow> removed;

  void Mark() {
    base = rows;
    baseAlive.assign(rows.size(), true);
    placeOf.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) placeOf[i] = static_cast<int>(i);
    removed.clear();
  }
  void Add(const std::string& row, bool movedIn) {
    rows.push_back(row);
    placeOf.push_back(movedIn ? -2 : -1);
  }
  void Delete(int i) {
    if (placeOf[i] >= 0) {
      removed.push_back({TStrings::HashRow(rows[i]), rows[i].size(), static_cast<std::size_t>(placeOf[i])});
      baseAlive[placeOf[i]] = false;
    }
    rows.erase(rows.begin() + i);
    placeOf.erase(placeOf.begin() + i);
  }
};

void ExpectSame(const TStrings& s, const Model& m, int step) {
  ASSERT_EQ(RowsOf(s), m.rows) << "step " << step;
  int base = 0;
  while (base < static_cast<int>(m.placeOf.size()) && m.placeOf[base] >= 0) ++base;
  ASSERT_EQ(s.BaseCount(), base) << "step " << step;
  for (int i = base; i < s.Count(); ++i)
    ASSERT_EQ(s.MovedIn(i), m.placeOf[i] == -2) << "step " << step << ", row " << i;
  ASSERT_EQ(s.Removed().size(), m.removed.size()) << "step " << step;
  for (std::size_t i = 0; i < m.removed.size(); ++i) {
    ASSERT_EQ(s.Removed()[i].hash, m.removed[i].hash) << "step " << step;
    ASSERT_EQ(s.Removed()[i].size, m.removed[i].size) << "step " << step;
    ASSERT_EQ(s.Removed()[i].place, m.removed[i].place) << "step " << step;
  }
  // Written as a list file holds them, whole and from the middle on.
  for (const int from : {0, s.Count() / 3}) {
    std::string written;
    s.ForEachWrittenRun(from, s.Count(), [&](std::string_view bytes) { written += bytes; });
    std::string expected;
    for (std::size_t i = static_cast<std::size_t>(from); i < m.rows.size(); ++i)
      expected += m.rows[i] + "\r\n";
    ASSERT_EQ(written, expected) << "step " << step << ", from row " << from;
  }
  for (int i = 0; i < s.Count(); ++i) {
    const std::string_view head = s.Head(i, 5);
    ASSERT_EQ(std::string(head), m.rows[i].substr(0, std::min<std::size_t>(5, head.size())))
        << "step " << step;
  }
}

}  // namespace

// A long run of random changes against the plain model: rows appended (some of them holding a
// line break of their own), deleted one by one and many at once, the deleted bytes given back on
// the way; what the list reports of its base and what it writes stay right throughout. The text
// read first ends its lines in mixed ways, or with CR LF throughout, which the list writes back
// as the bytes it read until its first change.
struct LoadedText {
  const char* name;
  const char* (*lineBreak)(int row);
};

class RandomChangesTest : public testing::TestWithParam<LoadedText> {};

INSTANTIATE_TEST_SUITE_P(
    Loaded, RandomChangesTest,
    testing::Values(LoadedText{"mixed_line_breaks", [](int i) { return i % 3 ? "\r\n" : "\n"; }},
                    LoadedText{"cr_lf_throughout", [](int) { return "\r\n"; }},
                    LoadedText{"cr_lf_then_one_lf", [](int i) { return i == 15000 ? "\n" : "\r\n"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(RandomChangesTest, MatchAPlainModel) {
  std::mt19937 random(20261212);
  TStrings s;
  Model m;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "loaded row " + std::to_string(i) + GetParam().lineBreak(i);
  s.SetText(text);
  for (int i = 0; i < 20000; ++i) m.rows.push_back("loaded row " + std::to_string(i));
  m.Mark();
  ExpectSame(s, m, -3);
  for (int step = 0; step < 6000; ++step) {
    const int op = static_cast<int>(random() % 100);
    if (op < 35 || s.Count() == 0) {
      std::string row = "added " + std::to_string(step) + std::string(random() % 200, 'x');
      if (random() % 50 == 0) row += "\r\nwith its own break";
      if (random() % 50 == 0) row.clear();
      const bool movedIn = random() % 4 == 0;
      s.Add(row, movedIn);
      m.Add(row, movedIn);
    } else if (op < 90) {
      const int i = static_cast<int>(random() % s.Count());
      s.Delete(i);
      m.Delete(i);
    } else if (op < 97) {
      std::vector<int> doomed;
      for (int i = 0; i < s.Count(); ++i)
        if (random() % 40 == 0) doomed.push_back(i);
      s.DeleteRows(doomed);
      for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) m.Delete(*it);
    } else {
      s.MarkBase();
      m.Mark();
    }
    if (step % 97 == 0) ExpectSame(s, m, step);
  }
  ExpectSame(s, m, -1);
  // Whatever is still waiting to be given back goes, and the rows stay.
  while (s.CompactionPending()) s.CompactStep(1 << 20);
  EXPECT_LT(s.DeadBytes(), s.TextBytes() / 4 + (1 << 20));
  ExpectSame(s, m, -2);
}

// Rows read with CR LF are written back as the bytes they were read from, so a deleted row among
// them must not come back with its neighbours' bytes: an empty one least of all.
struct WrittenCase {
  const char* name;
  std::string text;
  std::vector<int> deleted;  // one by one, in this order
  std::string added;         // appended after the deletions, unless empty
  std::string written;
};

class WrittenTest : public testing::TestWithParam<WrittenCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenTest,
    testing::Values(
        WrittenCase{"unchanged", "a\r\n\r\nb\r\n", {}, "", "a\r\n\r\nb\r\n"},
        WrittenCase{"empty_row_deleted", "a\r\n\r\nb\r\n", {1}, "", "a\r\nb\r\n"},
        WrittenCase{"first_row_deleted", "a\r\nb\r\nc\r\n", {0}, "d", "b\r\nc\r\nd\r\n"},
        WrittenCase{"last_row_deleted_then_added", "a\r\nb\r\n", {1}, "c", "a\r\nc\r\n"},
        WrittenCase{"no_break_at_the_end", "a\r\nb", {}, "c", "a\r\nb\r\nc\r\n"},
        WrittenCase{"lf_after_cr_lf_rows", "a\r\nb\r\nc\nd\r\n", {}, "", "a\r\nb\r\nc\r\nd\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(WrittenTest, AsAListFileHoldsThem) {
  const WrittenCase& c = GetParam();
  TStrings s;
  s.SetText(c.text);
  for (int row : c.deleted) s.Delete(row);
  if (!c.added.empty()) s.Add(c.added);
  for (int from = 0; from <= s.Count(); ++from) {
    for (int to = from; to <= s.Count(); ++to) {
      std::string written;
      s.ForEachWrittenRun(from, to, [&](std::string_view bytes) { written += bytes; });
      std::string expected;
      s.ForEachRow(from, to, [&](std::string_view row) { expected += std::string(row) + "\r\n"; });
      EXPECT_EQ(written, expected) << "rows [" << from << ", " << to << ")";
    }
  }
  std::string all;
  s.ForEachWrittenRun(0, s.Count(), [&](std::string_view bytes) { all += bytes; });
  EXPECT_EQ(all, c.written);
}

// Deleting most rows of a large list gives their bytes back a step at a time, without any single
// change moving more than a few megabytes.
TEST(StringsTest, DeletedRowsGiveTheirBytesBack) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "a row of the list, number " + std::to_string(i) + "\r\n";
  TStrings s;
  s.SetText(text);
  const std::size_t loaded = s.TextBytes();
  for (int i = s.Count() - 2; i > 0; i -= 2) s.Delete(i);  // every other row but the last
  EXPECT_EQ(s.Count(), 100001);
  while (s.CompactionPending()) s.CompactStep(4 << 20);
  // What deleted rows still take stays below a quarter of what the rows take.
  const std::size_t live = s.TextBytes() - s.DeadBytes();
  EXPECT_LE(s.DeadBytes(), live / 4 + (1 << 20));
  EXPECT_LT(s.TextBytes(), loaded * 2 / 3);
  EXPECT_EQ(s[0], "a row of the list, number 0");
  EXPECT_EQ(s[1], "a row of the list, number 1");
  EXPECT_EQ(s[2], "a row of the list, number 3");
  EXPECT_EQ(s[100000], "a row of the list, number 199999");
}
