#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Lines up two versions of a list row by row, as a save that finds its file changed needs them:
// the rows as this window last read them (base) and the rows in the file now. Rows are compared
// by their hashes (TStrings::HashRow) alone.

// The work the diff may do on the rows between the first and the last that differ, in steps: a
// diagonal of the edit graph visited or a pair of rows compared. A million rows with some
// hundreds of differences take about ten million; with many thousands the budget runs out.
inline constexpr std::int64_t kAlignRowsBudget = 30'000'000;

// For each row of `base`, the row of `now` it stands for, or -1 when it has none there.
// removedHere[i]: whether base row i was deleted in this window (it prefers to stay unmatched);
// one flag per base row.
//
// - The rows matched rise in both lists, and only rows of equal hashes are matched.
// - When the diff needs no more than `budget` steps, as many rows as possible are matched (a
// longest
//   common subsequence). Beyond it, the rows that occur once in each list's remainder anchor the
//   alignment (the longest rising run of such pairs), and the stretches between anchors share
//   another `budget`; a stretch that still needs more keeps only the rows it starts and ends with
//   matched, while they are equal.
// - Which rows of `now` are matched is the diff's choice. The base rows standing for them are
//   then chosen to leave as many rows removed here unmatched as possible: of equal rows only some
//   of which are left in `now`, those kept here stand for them. Within each run of consecutive
//   equal base rows, no row removed here is matched while a row of the run kept here is not.
//   Beyond runs, no other alignment matching the same rows of `now` matches fewer removed rows, as
//   long as that choice takes no more than min(budget, rows of both lists + 2^20) steps: a stretch
//   of base between rows whose place is fixed costs at most (rows of `now` matched in it + 1)
//   steps for each removed row it matches.
//
// Work: about linear in the rows, plus the budget twice and the choice's steps; memory: a few
// bytes per row.
std::vector<int> AlignRows(std::span<const std::uint64_t> base,
                           const std::vector<bool>& removedHere, std::span<const std::uint64_t> now,
                           std::int64_t budget = kAlignRowsBudget);
