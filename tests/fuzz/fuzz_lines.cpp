// Line splitting against a plain byte-by-byte reading of the rules, with the invariants of a
// list's text: no row holds a CR, LF or zero byte; rows written (each followed by CR LF) and
// split again are the same rows; a text already in written form comes back byte for byte; a
// list that fills up stops at the first row that does not fit; an added row keeps its bytes.
//
// Input: the first byte is the most rows the list takes, the rest is the text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzcheck.h"
#include "platform/forms/classes.h"
#include "platform/system/sysutils.h"

namespace {

struct Split {
  std::vector<std::string_view> rows;
  std::size_t end = 0;  // where reading stopped: the end, a zero byte, or the line that did not fit
};

// The rules one byte at a time. At the start of a line, a zero byte or the end ends the text. A
// line runs up to the next CR, LF or zero byte, or to the end; a zero byte there ends the text
// too. Otherwise one CR, then one LF, are skipped after it.
Split SplitByTheRules(std::string_view text, std::size_t maxRows) {
  Split split;
  std::size_t at = 0;
  while (at < text.size() && text[at] != '\0' && split.rows.size() < maxRows) {
    std::size_t end = at;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n' && text[end] != '\0') ++end;
    split.rows.push_back(text.substr(at, end - at));
    at = end;
    if (at < text.size() && text[at] == '\0') break;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
  }
  split.end = at;
  return split;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int maxCount = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Split expected = SplitByTheRules(text, SIZE_MAX);

  TStrings list;
  list.SetText(text);
  Check(RowsOf(list) == expected.rows, "the rows are the lines the rules give");
  Check(list.TextEnd() == expected.end, "the rows stand for the text up to its end or zero byte");
  for (int i = 0; i < list.Count(); ++i)
    Check(list[i].find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos,
          "no CR, LF or zero byte inside a row");

  const std::string written = Written(RowsOf(list));
  TStrings again;
  again.SetText(written);
  Check(RowsOf(again) == expected.rows, "rows written and split again are the same rows");
  Check(Written(RowsOf(again)) == written, "a text in written form comes back byte for byte");

  TStrings full;
  full.SetMaxCount(maxCount);
  const Split kept = SplitByTheRules(text, static_cast<std::size_t>(maxCount));
  const bool fits = kept.rows.size() == expected.rows.size();
  Check(FailureOf<EStringListError>([&] { full.SetText(text); }) ==
            (fits ? "" : "Unable to insert a line"),
        "a list fails with \"Unable to insert a line\" exactly when the rows do not fit");
  Check(RowsOf(full) == kept.rows, "a full list keeps the rows before the one that did not fit");
  Check(full.TextEnd() == kept.end,
        "a full list stands for the text up to the row that did not fit");

  // A row added holds exactly its bytes, whatever they are.
  const bool room = full.Count() < maxCount;
  Check(FailureOf<EStringListError>([&] { full.Add(text); }) ==
            (room ? "" : "Unable to insert a line"),
        "a row is added exactly when the list has room");
  Check(full.Count() == static_cast<int>(kept.rows.size()) + (room ? 1 : 0),
        "a failed add adds nothing");
  if (room) Check(full[full.Count() - 1] == text, "an added row holds exactly its bytes");
  return 0;
}
