// AlignRows on the rows a window read and the rows of its file now. Always: the rows matched rise
// in both and are equal, and within a run of equal base rows none removed here is matched while
// one kept here is not. On lists small enough for the dynamic programs, when the budget certainly
// suffices: as many rows matched as a longest common subsequence has, and no other choice of base
// rows for the same rows of now matches fewer removed ones.
//
// Input: a byte for the budget (below 64 the default, below 128 no limit, else (byte - 128) * 2
// steps, so that the diff gives up on all but the smallest lists), a byte for the rows, then
// - small lists (that byte below 128: 1 + byte % 8 texts): the base rows up to a 0xFF byte, the
//   rows of now after it, a row per byte: its text byte % 64 % texts, removed here with bit 6;
// - large lists (from 128 on: 2^(byte % 13) texts, with bit 6 both lists drawn apart): two bytes
//   for the number of base rows, four for the seed of their texts, one for how many in 1024 are
//   removed here, then edits of four bytes turning a copy of them into now: a byte for what
//   (delete, insert new rows, replace by new rows, move) and how many rows, two for where, and one
//   for where a moved block goes.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "fuzzcheck.h"
#include "lists/rowalign.h"
#include "tests/aligncheck.h"

namespace {

constexpr std::size_t kSmallRows = 48;
constexpr int kLargeRows = 600;

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  int Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::uint32_t Bytes(int count) {
    std::uint32_t value = 0;
    while (count-- > 0) value = value << 8 | Byte();
    return value;
  }
};

struct Lists {
  std::vector<std::uint64_t> base, now;
  std::vector<bool> removed;
};

Lists SmallLists(Input& input, int texts) {
  Lists lists;
  bool inNow = false;
  while (input.size > 0) {
    const int byte = input.Byte();
    if (byte == 0xFF) {
      inNow = true;
      continue;
    }
    const std::uint64_t text = byte % 64 % texts;
    if (!inNow && lists.base.size() < kSmallRows) {
      lists.base.push_back(text);
      lists.removed.push_back(byte & 0x40);
    } else if (inNow && lists.now.size() < kSmallRows) {
      lists.now.push_back(text);
    }
  }
  return lists;
}

Lists LargeLists(Input& input, int byte) {
  const int texts = 1 << (byte % 13);
  const bool apart = byte & 0x40;
  const int rows = input.Bytes(2) % kLargeRows;
  std::mt19937 random(input.Bytes(4));
  const int removedIn1024 = input.Byte();
  Lists lists;
  for (int i = 0; i < rows; ++i) {
    lists.base.push_back(random() % texts);
    lists.removed.push_back(random() % 1024 < static_cast<unsigned>(removedIn1024));
  }
  if (apart) {
    for (int i = 0; i < rows; ++i) lists.now.push_back(random() % texts);
    return lists;
  }
  lists.now = lists.base;
  std::vector<std::uint64_t>& now = lists.now;
  std::uint64_t fresh = texts;  // a text neither list has yet
  while (input.size >= 4) {
    const int what = input.Byte();
    const std::size_t count = 1 + (what >> 2), at = input.Bytes(2) * (now.size() + 1) / 65536;
    const std::size_t end = std::min(now.size(), at + count);
    const std::size_t to = input.Byte() * (now.size() + 1) / 256;
    switch (what & 3) {
      case 0:
        now.erase(now.begin() + at, now.begin() + end);
        break;
      case 1:
        for (std::size_t k = 0; k < count; ++k) now.insert(now.begin() + at, fresh++);
        break;
      case 2:
        for (std::size_t k = at; k < end; ++k) now[k] = fresh++;
        break;
      case 3:
        if (to <= at)
          std::rotate(now.begin() + to, now.begin() + at, now.begin() + end);
        else if (to >= end)
          std::rotate(now.begin() + at, now.begin() + end, now.begin() + to);
        break;
    }
  }
  return lists;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input{data, size};
  const int budgetByte = input.Byte(), rowsByte = input.Byte();
  const std::int64_t budget = budgetByte < 64    ? kAlignRowsBudget
                              : budgetByte < 128 ? INT64_MAX
                                                 : (budgetByte - 128) * 2;
  const bool small = rowsByte < 128;
  const Lists lists = small ? SmallLists(input, 1 + rowsByte % 8) : LargeLists(input, rowsByte);

  const std::vector<int> match = AlignRows(lists.base, lists.removed, lists.now, budget);
  Check(aligncheck::Fault(lists.base, lists.now, match).empty(),
        "the rows matched rise in both and are equal");
  Check(aligncheck::RunPreferringRemoved(lists.base, lists.removed, match).empty(),
        "in a run of equal rows, kept rows are matched before removed ones");
  const bool withinBudget = budget == INT64_MAX || (small && budget == kAlignRowsBudget);
  if (withinBudget && lists.base.size() * lists.now.size() <= 1 << 18) {
    Check(aligncheck::Matched(match) == aligncheck::LongestCommon(lists.base, lists.now),
          "as many rows matched as a longest common subsequence has");
    Check(aligncheck::RemovedMatched(lists.removed, match) ==
              aligncheck::FewestRemovedFor(lists.base, lists.removed, match),
          "no other base rows for the same rows of now match fewer removed ones");
  }
  return 0;
}
