// What the unit test and the fuzz target of AlignRows hold an alignment to, by dynamic programs
// over every pair of rows: small inputs only.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace aligncheck {

// What is wrong with `match` as an alignment of base with now, or "" when nothing is: every base
// row has a row of now or -1, and the rows matched rise in both and have equal hashes.
inline std::string Fault(std::span<const std::uint64_t> base, std::span<const std::uint64_t> now,
                         const std::vector<int>& match) {
  if (match.size() != base.size()) return "not one entry per base row";
  int last = -1;
  for (std::size_t i = 0; i < match.size(); ++i) {
    const int j = match[i];
    if (j < -1 || j >= static_cast<int>(now.size()))
      return "base row " + std::to_string(i) + " matched outside now";
    if (j < 0) continue;
    if (j <= last) return "base row " + std::to_string(i) + " matched out of order";
    if (base[i] != now[j]) return "base row " + std::to_string(i) + " matched to an unequal row";
    last = j;
  }
  return "";
}

inline int Matched(const std::vector<int>& match) {
  return static_cast<int>(std::count_if(match.begin(), match.end(), [](int j) { return j >= 0; }));
}

inline int RemovedMatched(const std::vector<bool>& removed, const std::vector<int>& match) {
  int count = 0;
  for (std::size_t i = 0; i < match.size(); ++i) count += match[i] >= 0 && removed[i];
  return count;
}

// The length of a longest common subsequence.
inline int LongestCommon(std::span<const std::uint64_t> base, std::span<const std::uint64_t> now) {
  std::vector<int> row(now.size() + 1, 0), next(now.size() + 1, 0);
  for (std::size_t i = base.size(); i-- > 0;) {
    for (std::size_t j = now.size(); j-- > 0;)
      next[j] = base[i] == now[j] ? row[j + 1] + 1 : std::max(row[j], next[j + 1]);
    std::swap(row, next);
  }
  return row[0];
}

// The fewest rows removed here among base rows standing for the hashes of now that `match`
// matches, in their order: the same rows of now matched, by other base rows.
inline int FewestRemovedFor(std::span<const std::uint64_t> base, const std::vector<bool>& removed,
                            const std::vector<int>& match) {
  std::vector<std::uint64_t> hashes;
  for (std::size_t i = 0; i < match.size(); ++i)
    if (match[i] >= 0) hashes.push_back(base[i]);
  // fewest[k]: the fewest removed rows among the base rows seen so far taking the first k hashes.
  std::vector<int> fewest(hashes.size() + 1, INT_MAX);
  fewest[0] = 0;
  for (std::size_t i = 0; i < base.size(); ++i)
    for (std::size_t k = hashes.size(); k-- > 0;)
      if (base[i] == hashes[k] && fewest[k] != INT_MAX)
        fewest[k + 1] = std::min(fewest[k + 1], fewest[k] + (removed[i] ? 1 : 0));
  return fewest.back();
}

// A run of consecutive equal base rows where a row removed here is matched while a row kept here
// is not, as "rows i to j", or "" when there is none.
inline std::string RunPreferringRemoved(std::span<const std::uint64_t> base,
                                        const std::vector<bool>& removed,
                                        const std::vector<int>& match) {
  for (std::size_t s = 0, e; s < base.size(); s = e) {
    bool removedMatched = false, keptUnmatched = false;
    for (e = s; e < base.size() && base[e] == base[s]; ++e) {
      removedMatched |= match[e] >= 0 && removed[e];
      keptUnmatched |= match[e] < 0 && !removed[e];
    }
    if (removedMatched && keptUnmatched)
      return "rows " + std::to_string(s) + " to " + std::to_string(e - 1);
  }
  return "";
}

}  // namespace aligncheck
