// Two copies of the program on one pair of list files, modelled row by row with an identity for
// every row: what the unit tests and the fuzz target of the merge hold the second copy's save to.
//
// Both copies start from the same files. The first to close writes its lists. The second finds
// both files changed and merges: each file is what the first left, less the rows the second
// removed (the very rows, by identity), then the rows the second added, in its order, less the
// rows it moved in that the first moved in too (the same move, made once).
//
// Rows are text only on disk: where equal rows leave it open which of them a writer removed, the
// merge cannot know it; nor where a row stood that the second took to the other list and back.
// Scenarios whose rows all differ, and where the second took no row back to the list it came
// from, are held to that result exactly; any other to the rules that hold whatever the rows are
// (BrokenRule below).
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lists/commands.h"
#include "lists/listfiles.h"
#include "platform/forms/classes.h"

namespace mergemodel {

inline const std::array<std::string, 2> kFiles{"daiban.txt", "wancheng.txt"};

struct Row {
  std::string text;
  int id;
  bool moved = false;  // between the lists, by the copy that has it
};
using Lists = std::array<std::vector<Row>, 2>;  // pending, completed

inline std::string Written(const std::vector<Row>& rows) {
  std::string bytes;
  for (const Row& row : rows) bytes += row.text + "\r\n";
  return bytes;
}

inline std::vector<std::string> Texts(const std::vector<Row>& rows) {
  std::vector<std::string> texts;
  for (const Row& row : rows) texts.push_back(row.text);
  return texts;
}

inline std::set<int> Ids(const std::vector<Row>& rows) {
  std::set<int> ids;
  for (const Row& row : rows) ids.insert(row.id);
  return ids;
}

// One copy of the program: its lists, and the same lists row by row with identities.
struct Copy {
  std::array<TStrings, 2> lists;
  Lists model;

  std::vector<ListFile> Files() { return {{kFiles[0], &lists[0]}, {kFiles[1], &lists[1]}}; }
  bool Start(const Lists& base) {
    model = base;
    return LoadListFiles(Files()).empty();
  }
  void Add(const std::string& text, int id) {
    AddItem(text, lists[0]);
    if (!text.empty()) model[0].push_back({text, id});
  }
  void Move(int from, int row) {
    MoveItem(lists[from], row, lists[1 - from]);
    model[1 - from].push_back(model[from][row]);
    model[1 - from].back().moved = true;
    model[from].erase(model[from].begin() + row);
  }
  void Delete(int from, int row) {
    DeleteItem(lists[from], row);
    model[from].erase(model[from].begin() + row);
  }
  void Close() { SaveListFiles(Files()); }
};

// Whether a copy took a row back to the list it came from: where it stood the merge cannot tell.
inline bool MovedBack(const Lists& base, const Copy& copy) {
  for (int k = 0; k < 2; ++k) {
    const std::set<int> was = Ids(base[k]);
    for (const Row& row : copy.model[k])
      if (row.moved && was.count(row.id)) return true;
  }
  return false;
}

// What the second copy's save must leave, by identity.
inline Lists Expected(const Lists& base, const Copy& first, const Copy& second) {
  Lists expected;
  for (int k = 0; k < 2; ++k) {
    const std::set<int> baseHere = Ids(base[k]), baseThere = Ids(base[1 - k]);
    const std::set<int> keptBySecond = Ids(second.model[k]);
    const std::set<int> firstHere = Ids(first.model[k]), firstThere = Ids(first.model[1 - k]);
    for (const Row& row : first.model[k])
      if (!baseHere.count(row.id) || keptBySecond.count(row.id)) expected[k].push_back(row);
    for (const Row& row : second.model[k]) {
      if (baseHere.count(row.id)) continue;  // not added
      const bool sameMove =
          baseThere.count(row.id) && !firstThere.count(row.id) && firstHere.count(row.id);
      if (!sameMove) expected[k].push_back(row);
    }
  }
  return expected;
}

// The rules a merge keeps whatever the rows are; "" or the first one broken. `merged` is what the
// second's save left in file k.
inline std::string BrokenRule(const Lists& base, const Copy& first, const Copy& second, int k,
                              const std::vector<std::string>& merged) {
  // typed: rows the second typed and never moved, which no merge can take for another's move.
  std::map<std::string, int> left, removed, typed, added, got;
  for (const Row& row : first.model[k]) ++left[row.text];
  const std::set<int> baseHere = Ids(base[k]), baseThere = Ids(base[1 - k]);
  // A row of the base that went to the other list and came back was removed and added again.
  const auto keptInPlace = [&](const Row& row) { return baseHere.count(row.id) && !row.moved; };
  std::set<int> keptBySecond;
  for (const Row& row : second.model[k])
    if (keptInPlace(row)) keptBySecond.insert(row.id);
  for (const Row& row : base[k])
    if (!keptBySecond.count(row.id)) ++removed[row.text];
  std::vector<std::string> addedInOrder;
  for (const Row& row : second.model[k]) {
    if (keptInPlace(row)) continue;
    ++added[row.text];
    addedInOrder.push_back(row.text);
    if (!baseThere.count(row.id) && !baseHere.count(row.id) && !row.moved) ++typed[row.text];
  }
  for (const std::string& text : merged) ++got[text];
  std::set<std::string> texts;
  for (const auto& m : {left, added, got})
    for (const auto& [text, n] : m) texts.insert(text);
  for (const std::string& text : texts) {
    const int has = got[text];
    if (has > left[text] + added[text]) return "a row no writer had: '" + text + "'";
    if (has < left[text] - removed[text] + typed[text])
      return "more rows removed than the second removed, or a typed row dropped: '" + text + "'";
  }
  // What the first left comes first, in its order, less some rows; then rows the second added,
  // in its order.
  const std::vector<std::string> firstTexts = Texts(first.model[k]);
  std::size_t prefix = 0;  // the longest start of `merged` found in order in what the first left
  for (std::size_t at = 0; prefix < merged.size() && at < firstTexts.size(); ++at)
    if (firstTexts[at] == merged[prefix]) ++prefix;
  std::size_t suffix =
      merged.size();  // where the longest end found in order in the added rows starts
  for (std::size_t at = addedInOrder.size(); suffix > 0 && at > 0; --at)
    if (addedInOrder[at - 1] == merged[suffix - 1]) --suffix;
  if (suffix > prefix) return "rows out of order in the merged file";
  return "";
}

}  // namespace mergemodel
