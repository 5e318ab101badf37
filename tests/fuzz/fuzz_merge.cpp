// Two copies of the program in one directory, started on the same list files, each changing its
// lists as the user does (add, add a copy of a row, complete, reopen, delete), closing one after
// the other. The first writes its lists. The second finds the files changed and merges them with
// its own changes as the model of the merge says (tests/mergemodel.h): exactly its result where
// all rows differ and no row went back to its list, its rules always. Afterwards the second's
// lists show their files, and no other file is left.
//
// Input: each file's rows, then each copy's steps, then who closes first.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzzcheck.h"
#include "lists/listfiles.h"
#include "platform/forms/classes.h"
#include "scratchdir.h"
#include "tests/mergemodel.h"

namespace {

using mergemodel::Copy;
using mergemodel::kFiles;
using mergemodel::Lists;

// A row's text: often one of a few, so that equal rows are common.
std::string RowText(FuzzedDataProvider& input) {
  static const char* const kCommon[] = {"milk", "bread", "", "milk", "x"};
  if (input.ConsumeBool()) return kCommon[input.ConsumeIntegralInRange<int>(0, 4)];
  std::string text = input.ConsumeRandomLengthString(6);
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  return text;
}

// One step of the user's, chosen by the input.
void Step(FuzzedDataProvider& input, Copy& copy, int& next) {
  enum { kType, kTypeACopy, kComplete, kReopen, kDeletePending, kDeleteCompleted };
  const int step = input.ConsumeIntegralInRange<int>(kType, kDeleteCompleted);
  if (step <= kTypeACopy) {
    std::string text = RowText(input);
    const auto& like = copy.model[input.ConsumeIntegralInRange(0, 1)];
    if (step == kTypeACopy && !like.empty())
      text = like[input.ConsumeIntegralInRange<std::size_t>(0, like.size() - 1)].text;
    copy.Add(text, next++);
    return;
  }
  const int k = step == kComplete || step == kDeletePending ? 0 : 1;
  if (copy.model[k].empty()) return;
  const int row = input.ConsumeIntegralInRange(0, static_cast<int>(copy.model[k].size()) - 1);
  if (step == kComplete || step == kReopen)
    copy.Move(k, row);
  else
    copy.Delete(k, row);
}

bool AllDifferent(const Lists& base, const Copy& a, const Copy& b) {
  std::set<int> ids;
  std::set<std::string> texts;
  for (const Lists* lists : {&base, &a.model, &b.model})
    for (const auto& list : *lists)
      for (const auto& row : list)
        if (ids.insert(row.id).second && !texts.insert(row.text).second) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchDirectory({kFiles[0], kFiles[1]});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  int next = 1;
  Lists base;
  for (int k = 0; k < 2; ++k) {
    for (int n = input.ConsumeIntegralInRange(0, 6); n > 0; --n)
      base[k].push_back({RowText(input), next++});
    WriteBytes(kFiles[k], mergemodel::Written(base[k]));
  }
  Copy a, b;
  Check(a.Start(base) && b.Start(base), "both files load");
  for (Copy* copy : {&a, &b}) {
    for (int steps = input.ConsumeIntegralInRange(0, 8); steps > 0; --steps)
      Step(input, *copy, next);
    for (int k = 0; k < 2; ++k) {
      std::vector<std::string> texts;
      for (std::string_view row : RowsOf(copy->lists[k])) texts.emplace_back(row);
      Check(texts == mergemodel::Texts(copy->model[k]), "the lists hold what the user did");
    }
  }
  const bool aFirst = input.ConsumeBool();
  Copy& first = aFirst ? a : b;
  Copy& second = aFirst ? b : a;
  first.Close();
  for (int k = 0; k < 2; ++k)
    Check(ReadBytes(kFiles[k]) == mergemodel::Written(first.model[k]),
          "the first to close writes its lists");

  second.Close();
  const std::vector<std::string> names(kFiles.begin(), kFiles.end());
  Check(FileNames() == names, "no other file is left beside the list files");
  const Lists expected = mergemodel::Expected(base, first, second);
  const bool exact = AllDifferent(base, a, b) && !mergemodel::MovedBack(base, second);
  for (int k = 0; k < 2; ++k) {
    const std::string bytes = ReadBytes(kFiles[k]);
    TStrings reread;
    reread.SetText(bytes);
    std::vector<std::string> merged;
    for (std::string_view row : RowsOf(reread)) merged.emplace_back(row);
    Check(bytes == Written(RowsOf(reread)), "a merged file is in written form");
    if (exact)
      Check(merged == mergemodel::Texts(expected[k]), "the model's result, where all rows differ");
    const std::string broken = mergemodel::BrokenRule(base, first, second, k, merged);
    if (!broken.empty()) std::fprintf(stderr, "%s\n", broken.c_str());
    Check(broken.empty(), "the model's rules");
    Check(RowsOf(second.lists[k]) == RowsOf(reread), "the second's lists show their files");
  }
  return 0;
}
