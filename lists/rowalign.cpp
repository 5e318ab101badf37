#include "rowalign.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <memory>
#include <tuple>
#include <utility>

namespace {

using Hashes = std::span<const std::uint64_t>;

constexpr int kUnmatched = -1;

// Finds a longest common subsequence of a and b and writes it into match (a's row -> b's row).
class Aligner {
 public:
  Aligner(Hashes a, Hashes b, std::vector<int>& match) : a_(a), b_(b), match_(match) {}

  void Align(int a0, int a1, int b0, int b1, std::int64_t budget);

 private:
  void Trim(int& a0, int& a1, int& b0, int& b1);
  bool DiffWithin(int a0, int a1, int b0, int b1, std::int64_t& budget);
  bool Diff(int a0, int a1, int b0, int b1);
  bool Split(int a0, int a1, int b0, int b1, int& splitA, int& splitB);
  std::vector<std::pair<int, int>> UniqueAnchors(int a0, int a1, int b0, int b1) const;

  Hashes a_, b_;
  std::vector<int>& match_;
  std::int64_t budget_ = 0;
  // The furthest point on each diagonal, from the start and from the end; sized for the largest
  // range, and only the diagonals a search reaches are ever touched.
  std::unique_ptr<int[]> forward_, backward_;
};

// Matches the rows the range starts and ends with while they are equal, and narrows it to the
// rest: such rows belong to a longest alignment, and they are most of a list another writer
// changed a little.
void Aligner::Trim(int& a0, int& a1, int& b0, int& b1) {
  while (a0 < a1 && b0 < b1 && a_[a0] == b_[b0]) match_[a0++] = b0++;
  while (a0 < a1 && b0 < b1 && a_[a1 - 1] == b_[b1 - 1]) match_[--a1] = --b1;
}

// The diff of the range within the budget, which is left with what remains. Over it, the range's
// rows of a stay unmatched.
bool Aligner::DiffWithin(int a0, int a1, int b0, int b1, std::int64_t& budget) {
  budget_ = budget;
  const bool done = Diff(a0, a1, b0, b1);
  budget = budget_;
  if (!done) std::fill(match_.begin() + a0, match_.begin() + a1, kUnmatched);
  return done;
}

bool Aligner::Diff(int a0, int a1, int b0, int b1) {
  Trim(a0, a1, b0, b1);
  if (a0 == a1 || b0 == b1) return true;
  int splitA, splitB;
  if (!Split(a0, a1, b0, b1, splitA, splitB)) return false;
  return Diff(a0, splitA, b0, splitB) && Diff(splitA, a1, splitB, b1);
}

// A point halfway along a shortest edit path of the range, searched from both ends at once
// (Myers' middle snake); each half then has at most half the edits. The range's first rows
// differ, and so do its last. False when the search overruns the budget.
//
// A search is at the point (x, y) when it has passed x rows of a and y rows of b from its end;
// far[k] is the largest x it reached on the diagonal x - y == k with the edits of its last round,
// or -1 where it reached none. Points outside the range are never recorded: a path through one
// costs more than the path along the edge that made it, so no shortest path is lost.
bool Aligner::Split(int a0, int a1, int b0, int b1, int& splitA, int& splitB) {
  const int n = a1 - a0, m = b1 - b0, delta = n - m;
  const bool odd = delta & 1;
  int* const forward = forward_.get() + m;
  int* const backward = backward_.get() + m;
  struct Round {
    int* far;
    int lo, hi;  // its diagonals, every second one
  };
  Round ahead{forward, 0, 0}, back{backward, 0, 0};
  forward[0] = 0;
  backward[0] = 0;
  // Round d of one search, which meets the other one's last round (`other`) where both have
  // passed the same point on a diagonal; the two diagonals are k and delta - k.
  const auto advance = [&](Round& self, const Round& other, int d, bool meet, auto equal) {
    const int lo = d <= m ? -d : -m + ((m + d) & 1);
    const int hi = d <= n ? d : n - ((n + d) & 1);
    budget_ -= (hi - lo) / 2 + 1;
    int* const far = self.far;
    for (int k = lo; k <= hi; k += 2) {
      int x = -1;
      if (k + 1 <= self.hi && far[k + 1] >= 0 && far[k + 1] - k <= m) x = far[k + 1];
      if (k - 1 >= self.lo && far[k - 1] >= 0 && far[k - 1] < n) x = std::max(x, far[k - 1] + 1);
      if (x >= 0) {
        const int from = x;
        while (x < n && x - k < m && equal(x, x - k)) ++x;
        budget_ -= x - from;
        const int j = delta - k;
        if (meet && j >= other.lo && j <= other.hi && other.far[j] >= 0 && x + other.far[j] >= n) {
          far[k] = x;
          return std::pair{x, x - k};
        }
      }
      far[k] = x;
    }
    self.lo = lo;
    self.hi = hi;
    return std::pair{-1, -1};
  };
  const auto same = [&](int x, int y) { return a_[a0 + x] == b_[b0 + y]; };
  const auto sameFromEnd = [&](int x, int y) { return a_[a1 - 1 - x] == b_[b1 - 1 - y]; };
  for (int d = 1; budget_ > 0; ++d) {
    if (const auto [x, y] = advance(ahead, back, d, odd, same); x >= 0) {
      splitA = a0 + x;
      splitB = b0 + y;
      return true;
    }
    if (const auto [x, y] = advance(back, ahead, d, !odd, sameFromEnd); x >= 0) {
      splitA = a1 - x;
      splitB = b1 - y;
      return true;
    }
  }
  return false;
}

// The rows that occur once in a[a0, a1) and once in b[b0, b1), paired, and of those pairs the
// longest run rising in both.
std::vector<std::pair<int, int>> Aligner::UniqueAnchors(int a0, int a1, int b0, int b1) const {
  // Open addressing on a's rows, each slot holding one row's place, flagged when the row occurs
  // again; the hashes need not be well mixed, the slot's index is.
  constexpr std::uint32_t kAgain = 1u << 31;
  const std::size_t size = std::bit_ceil(2 * static_cast<std::size_t>(a1 - a0));
  const int shift = 64 - std::countr_zero(size);
  std::vector<std::uint32_t> slots(size, 0);    // a's row - a0 + 1, 0 when empty
  std::vector<std::uint8_t> timesInB(size, 0);  // 0, 1 or 2 for more
  const auto slotOf = [&](std::uint64_t hash) {
    std::size_t s = (hash * 0x9E3779B97F4A7C15u) >> shift;
    while (slots[s] != 0 && a_[a0 + (slots[s] & ~kAgain) - 1] != hash) s = (s + 1) & (size - 1);
    return s;
  };
  for (int i = a0; i < a1; ++i) {
    const std::size_t s = slotOf(a_[i]);
    slots[s] = slots[s] == 0 ? i - a0 + 1 : slots[s] | kAgain;
  }
  for (int j = b0; j < b1; ++j) {
    const std::size_t s = slotOf(b_[j]);
    if (slots[s] != 0 && timesInB[s] < 2) ++timesInB[s];
  }
  std::vector<std::pair<int, int>> pairs;  // rising in b
  for (int j = b0; j < b1; ++j) {
    const std::size_t s = slotOf(b_[j]);
    if (slots[s] != 0 && !(slots[s] & kAgain) && timesInB[s] == 1)
      pairs.emplace_back(a0 + static_cast<int>(slots[s]) - 1, j);
  }
  slots = {};
  timesInB = {};

  // Patience sorting: ends[l] is the pair ending the rising run of length l + 1 that ends lowest.
  std::vector<int> ends, before(pairs.size());
  for (int p = 0; p < static_cast<int>(pairs.size()); ++p) {
    const auto at = std::lower_bound(ends.begin(), ends.end(), pairs[p].first,
                                     [&](int e, int row) { return pairs[e].first < row; });
    before[p] = at == ends.begin() ? -1 : *(at - 1);
    if (at == ends.end())
      ends.push_back(p);
    else
      *at = p;
  }
  std::vector<std::pair<int, int>> anchors(ends.size());
  for (int p = ends.empty() ? -1 : ends.back(), l = static_cast<int>(ends.size()); p >= 0;
       p = before[p])
    anchors[--l] = pairs[p];
  return anchors;
}

void Aligner::Align(int a0, int a1, int b0, int b1, std::int64_t budget) {
  Trim(a0, a1, b0, b1);
  if (a0 == a1 || b0 == b1) return;
  const std::size_t diagonals = static_cast<std::size_t>(a1 - a0) + (b1 - b0) + 1;
  forward_ = std::make_unique_for_overwrite<int[]>(diagonals);
  backward_ = std::make_unique_for_overwrite<int[]>(diagonals);
  std::int64_t left = budget;
  if (DiffWithin(a0, a1, b0, b1, left)) return;

  // Too many differences for the diff: the rows that occur once on each side are taken for the
  // same row, and the stretches between them share a budget of their own, each in proportion to
  // its size, with what the ones before left over.
  const std::vector<std::pair<int, int>> anchors = UniqueAnchors(a0, a1, b0, b1);
  if (anchors.empty()) return;  // the one stretch would be the range itself
  std::int64_t pool = budget;
  std::int64_t rest = static_cast<std::int64_t>(a1 - a0) + (b1 - b0) -
                      2 * static_cast<std::int64_t>(anchors.size());
  int i = a0, j = b0;
  for (std::size_t k = 0; k <= anchors.size(); ++k) {
    const auto [anchorA, anchorB] = k < anchors.size() ? anchors[k] : std::pair{a1, b1};
    const std::int64_t size = (anchorA - i) + (anchorB - j);
    int g0 = i, g1 = anchorA, h0 = j, h1 = anchorB;
    Trim(g0, g1, h0, h1);
    if (g0 < g1 && h0 < h1) {
      const auto share = static_cast<std::int64_t>(static_cast<double>(pool) * size / rest);
      std::int64_t unused = share;
      DiffWithin(g0, g1, h0, h1, unused);
      pool -= share - std::max<std::int64_t>(unused, 0);
    }
    rest -= size;
    if (k < anchors.size()) match_[anchorA] = anchorB;
    i = anchorA + 1;
    j = anchorB + 1;
  }
}

// Chooses again which base rows the matched rows of `now` stand for, so that as few rows removed
// here as possible are matched. The rows of `now` matched, hence the hashes matched in order (H),
// stay; any rising choice of base rows with those hashes in that order is an alignment as long.
class RemovedRowsLeft {
 public:
  RemovedRowsLeft(Hashes base, const std::vector<bool>& removed, std::vector<int>& match,
                  std::int64_t limit)
      : base_(base), removed_(removed), match_(match), limit_(limit) {}

  void Choose();

 private:
  bool Removed(int row) const { return removed_[row]; }
  void ChooseBetween(int lo, int hi, int removedMatched);
  void PreferKeptInRuns();

  Hashes base_;
  const std::vector<bool>& removed_;
  std::vector<int>& match_;
  std::int64_t limit_;  // steps left for ChooseBetween
};

// First the runs of equal rows: cheap, and it settles the longest stretches of free choice. Then
// H's place is fixed wherever its earliest and its latest placement in base agree; between two
// such rows the choice is free and reaches no further, and a stretch that still matches a removed
// row is chosen again. That choice matches the fewest removed rows the stretch allows, so none of
// its runs can do better, and no run reaches past a fixed row to do better (the row would move).
void RemovedRowsLeft::Choose() {
  PreferKeptInRuns();
  const int n = static_cast<int>(base_.size());
  bool any = false;
  for (int i = 0; i < n && !any; ++i) any = match_[i] >= 0 && Removed(i);
  if (!any) return;
  std::vector<int> latest;  // from the last matched row back
  latest.reserve(std::count_if(match_.begin(), match_.end(), [](int j) { return j >= 0; }));
  for (int i = n - 1, q = n - 1; i >= 0; --i) {
    if (match_[i] < 0) continue;
    while (base_[q] != base_[i]) --q;
    latest.push_back(q--);
  }
  int lo = -1, removedMatched = 0;
  for (int i = 0, q = 0; i < n; ++i) {
    if (match_[i] < 0) continue;
    while (base_[q] != base_[i]) ++q;
    const int earliest = q++;
    if (earliest == latest.back()) {
      if (removedMatched > 0) ChooseBetween(lo, i, removedMatched);
      lo = i;
      removedMatched = 0;
    } else if (Removed(i)) {
      ++removedMatched;
    }
    latest.pop_back();
  }
  if (removedMatched > 0) ChooseBetween(lo, n, removedMatched);
}

// The base rows strictly between lo and hi for the rows of H matched there, with the fewest
// removed rows. Level c of the table holds, for each k, the first row where H's row k can go when
// its rows before take at most c removed rows; placing each as early as it can leaves the most
// room to the rest. Each level costs a step per row of H and one more; levels are made until one
// fits all of H, or up to the number of removed rows matched now.
void RemovedRowsLeft::ChooseBetween(int lo, int hi, int removedMatched) {
  std::vector<int> rows;  // the matched base rows, in order
  for (int i = lo + 1; i < hi; ++i)
    if (match_[i] >= 0) rows.push_back(i);
  const int count = static_cast<int>(rows.size()), width = count + 1;
  if (limit_ < width) return;

  // The rows between, by hash, kept ones first, then by place.
  std::vector<int> order(hi - lo - 1);
  for (int i = 0; i < hi - lo - 1; ++i) order[i] = lo + 1 + i;
  const auto key = [&](int row) { return std::tuple(base_[row], Removed(row), row); };
  std::sort(order.begin(), order.end(), [&](int x, int y) { return key(x) < key(y); });
  // The first row from `from` on, or the last row before `from`, with this hash that was or was
  // not removed; INT_MAX or -1 when there is none.
  const auto first = [&](std::uint64_t hash, bool removed, int from) {
    const auto at = std::lower_bound(order.begin(), order.end(), std::tuple(hash, removed, from),
                                     [&](int row, const auto& k) { return key(row) < k; });
    if (at == order.end()) return INT_MAX;
    return base_[*at] == hash && Removed(*at) == removed ? *at : INT_MAX;
  };
  const auto last = [&](std::uint64_t hash, bool removed, int before) {
    const auto at = std::lower_bound(order.begin(), order.end(), std::tuple(hash, removed, before),
                                     [&](int row, const auto& k) { return key(row) < k; });
    if (at == order.begin()) return -1;
    return base_[*(at - 1)] == hash && Removed(*(at - 1)) == removed ? *(at - 1) : -1;
  };

  std::vector<int> fits;  // level c at [c * width, (c + 1) * width), INT_MAX where nothing fits
  for (int c = 0; c < removedMatched; ++c) {
    if (limit_ < width) return;
    limit_ -= width;
    fits.resize(fits.size() + width);
    int* const level = &fits[c * width];
    const int* const below = c > 0 ? level - width : nullptr;
    level[0] = lo + 1;
    for (int k = 0; k < count; ++k) {
      const std::uint64_t hash = base_[rows[k]];
      int at = level[k] == INT_MAX ? INT_MAX : first(hash, false, level[k]);
      if (below && below[k] != INT_MAX) at = std::min(at, first(hash, true, below[k]));
      level[k + 1] = at == INT_MAX ? INT_MAX : at + 1;
    }
    if (level[count] == INT_MAX) continue;

    // From the end back, each row of H at the latest base row that leaves room for the rows
    // before it with the removed rows left to them.
    std::vector<int> chosen(count);
    for (int k = count - 1, bound = hi, left = c; k >= 0; --k) {
      const std::uint64_t hash = base_[rows[k]];
      const int kept = last(hash, false, bound);
      const int removed = left > 0 ? last(hash, true, bound) : -1;
      const bool keptFits = kept >= 0 && kept >= fits[left * width + k];
      const bool removedFits = removed >= 0 && removed >= fits[(left - 1) * width + k];
      assert(keptFits || removedFits);
      if (removedFits && (!keptFits || removed > kept)) {
        chosen[k] = removed;
        --left;
      } else {
        chosen[k] = kept;
      }
      bound = chosen[k];
    }
    std::vector<int> partners(count);
    for (int k = 0; k < count; ++k) {
      partners[k] = match_[rows[k]];
      match_[rows[k]] = kUnmatched;
    }
    for (int k = 0; k < count; ++k) match_[chosen[k]] = partners[k];
    return;
  }
}

// In a run of equal base rows any of its rows can stand for the rows of `now` its matched rows
// stand for: kept rows come first.
void RemovedRowsLeft::PreferKeptInRuns() {
  const int n = static_cast<int>(base_.size());
  for (int s = 0, e; s < n; s = e) {
    e = s + 1;
    while (e < n && base_[e] == base_[s]) ++e;
    int removedMatched = 0, keptUnmatched = 0;
    for (int i = s; i < e; ++i) {
      if (match_[i] >= 0 && Removed(i)) ++removedMatched;
      if (match_[i] < 0 && !Removed(i)) ++keptUnmatched;
    }
    if (removedMatched == 0 || keptUnmatched == 0) continue;
    // As many removed rows as there are kept rows free give their places up: the last removed
    // ones, to the first free kept ones.
    int swaps = std::min(removedMatched, keptUnmatched), removedStaying = removedMatched - swaps;
    std::vector<int> partners, chosen;
    for (int i = s; i < e; ++i) {
      if (match_[i] >= 0) {
        partners.push_back(match_[i]);
        if (!Removed(i)) {
          chosen.push_back(i);
        } else if (removedStaying > 0) {
          chosen.push_back(i);
          --removedStaying;
        }
      } else if (!Removed(i) && swaps > 0) {
        chosen.push_back(i);
        --swaps;
      }
      match_[i] = kUnmatched;
    }
    for (std::size_t k = 0; k < chosen.size(); ++k) match_[chosen[k]] = partners[k];
  }
}

}  // namespace

std::vector<int> AlignRows(std::span<const std::uint64_t> base,
                           const std::vector<bool>& removedHere, std::span<const std::uint64_t> now,
                           std::int64_t budget) {
  assert(removedHere.size() == base.size());
  // More than could ever be done; it keeps the stretches' shares of it in range.
  budget = std::clamp<std::int64_t>(budget, 0, std::int64_t{1} << 62);
  std::vector<int> match(base.size(), kUnmatched);
  const int n = static_cast<int>(base.size()), m = static_cast<int>(now.size());
  Aligner(base, now, match).Align(0, n, 0, m, budget);
  RemovedRowsLeft(base, removedHere, match, std::min<std::int64_t>(budget, n + m + (1 << 20)))
      .Choose();
  return match;
}
