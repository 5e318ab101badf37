// Two copies of the program in one directory, started on the same list files, each changing its
// lists as the user does (add, copy a row, complete, reopen, delete), closing one after the
// other. The first writes its lists. The second finds the files changed and merges: each file
// holds what the first left, less one occurrence of every row the second removed from what it
// had read (where one is left), in its order, then the rows the second added, in theirs; a list
// the second did not change takes the file as it is. Afterwards the second's lists show their
// files, and no other file is left.
//
// Input: the two files, then each copy's steps, then who closes first.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzcheck.h"
#include "lists/commands.h"
#include "lists/listfiles.h"
#include "platform/forms/classes.h"
#include "scratchdir.h"

namespace {

const std::array<std::string, 2> kFiles{"daiban.txt", "wancheng.txt"};

// A list as the user changed it: each row, and whether it was read from the file.
struct ListModel {
  struct Row {
    std::string text;
    bool read;
  };
  std::vector<Row> rows;
  std::map<std::string, int> removed;  // rows read from the file, deleted since

  void Add(const std::string& text) { rows.push_back({text, false}); }
  void Delete(int index) {
    if (rows[index].read) ++removed[rows[index].text];
    rows.erase(rows.begin() + index);
  }
  std::vector<std::string_view> Texts() const {
    std::vector<std::string_view> texts;
    for (const Row& row : rows) texts.push_back(row.text);
    return texts;
  }
  std::vector<std::string_view> Added() const {
    std::vector<std::string_view> added;
    for (const Row& row : rows)
      if (!row.read) added.push_back(row.text);
    return added;
  }
  bool Changed() const { return !removed.empty() || !Added().empty(); }
};

struct Copy {
  std::array<TStrings, 2> lists;  // pending, completed
  std::array<ListModel, 2> models;

  std::vector<ListFile> Files() { return {{kFiles[0], &lists[0]}, {kFiles[1], &lists[1]}}; }
  void Start() {
    Check(LoadListFiles(Files()).empty(), "both files load");
    for (int k = 0; k < 2; ++k)
      for (std::string_view row : RowsOf(lists[k]))
        models[k].rows.push_back({std::string(row), true});
  }

  // One step of the user's, chosen by the input.
  void Step(FuzzedDataProvider& input) {
    enum {
      kType,
      kTypeAPendingRow,
      kTypeACompletedRow,
      kComplete,
      kReopen,
      kDeletePending,
      kDeleteCompleted
    };
    const int step = input.ConsumeIntegralInRange<int>(kType, kDeleteCompleted);
    if (step <= kTypeACompletedRow) {
      // A new item, or one reading as a row of either list does.
      std::string text = input.ConsumeRandomLengthString(8);
      std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
      const TStrings& like = lists[step == kTypeAPendingRow ? 0 : 1];
      if (step != kType && like.Count() > 0)
        text = std::string(like[input.ConsumeIntegralInRange(0, like.Count() - 1)]);
      AddItem(text, lists[0]);
      if (!text.empty()) models[0].Add(text);
      return;
    }
    const int k = step == kComplete || step == kDeletePending ? 0 : 1;
    if (lists[k].Count() == 0) return;
    const int row = input.ConsumeIntegralInRange(0, lists[k].Count() - 1);
    if (step == kComplete || step == kReopen) {
      MoveItem(lists[k], row, lists[1 - k]);
      models[1 - k].Add(models[k].rows[row].text);
    } else {
      DeleteItem(lists[k], row);
    }
    models[k].Delete(row);
  }

  void Close() { SaveListFiles(Files()); }
};

// The merged file: what the first copy left, less the rows removed here, then the rows added here.
void CheckMerged(const std::vector<std::string_view>& left, const ListModel& second,
                 const std::vector<std::string_view>& merged) {
  const std::vector<std::string_view> added = second.Added();
  Check(merged.size() >= added.size() &&
            std::equal(added.begin(), added.end(), merged.end() - added.size()),
        "the rows added by the second come last, in their order");
  const std::vector<std::string_view> kept(merged.begin(), merged.end() - added.size());
  std::map<std::string_view, int> expected;
  for (std::string_view row : left) ++expected[row];
  for (const auto& [row, times] : second.removed) {
    auto it = expected.find(row);
    if (it != expected.end()) it->second = std::max(0, it->second - times);
  }
  std::erase_if(expected, [](const auto& entry) { return entry.second == 0; });
  std::map<std::string_view, int> actual;
  for (std::string_view row : kept) ++actual[row];
  Check(actual == expected,
        "the file holds what the first left, less one occurrence of each row the second removed");
  auto at = left.begin();
  for (std::string_view row : kept) {
    at = std::find(at, left.end(), row);
    Check(at != left.end(), "the rows the first left keep their order");
    ++at;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchDirectory({kFiles[0], kFiles[1]});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  for (const std::string& name : kFiles) {
    // Files read whole: what is hidden after a zero byte is kept by other rules.
    std::string text = input.ConsumeRandomLengthString(64);
    std::replace(text.begin(), text.end(), '\0', ' ');
    WriteBytes(name, text);
  }
  Copy a, b;
  a.Start();
  b.Start();
  for (Copy* copy : {&a, &b}) {
    for (int steps = input.ConsumeIntegralInRange(0, 8); steps > 0; --steps) copy->Step(input);
    for (int k = 0; k < 2; ++k)
      Check(RowsOf(copy->lists[k]) == copy->models[k].Texts(), "the lists hold what the user did");
  }
  const bool aFirst = input.ConsumeBool();
  Copy& first = aFirst ? a : b;
  Copy& second = aFirst ? b : a;

  first.Close();
  std::array<std::vector<std::string_view>, 2> left;
  std::array<std::string, 2> leftBytes;
  for (int k = 0; k < 2; ++k) {
    leftBytes[k] = ReadBytes(kFiles[k]);
    left[k] = first.models[k].Texts();
    Check(leftBytes[k] == Written(left[k]), "the first to close writes its lists");
  }

  second.Close();
  const std::vector<std::string> names(kFiles.begin(), kFiles.end());
  Check(FileNames() == names, "no other file is left beside the list files");
  for (int k = 0; k < 2; ++k) {
    const std::string bytes = ReadBytes(kFiles[k]);
    TStrings reread;
    reread.SetText(bytes);
    Check(bytes == Written(RowsOf(reread)), "a merged file is in written form");
    if (second.models[k].Changed())
      CheckMerged(left[k], second.models[k], RowsOf(reread));
    else
      Check(bytes == leftBytes[k], "a list the second did not change leaves its file as it is");
    Check(RowsOf(second.lists[k]) == RowsOf(reread), "the second's lists show their files");
  }
  return 0;
}
