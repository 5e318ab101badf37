// A list file loaded, changed, saved and loaded again in a scratch directory, with no other file
// left beside it. A file read whole is saved as the list's rows, each followed by CR LF. A file
// read in part (its text ends at a zero byte, or the list filled up) is left byte for byte while
// the list is unchanged; once it changes, the bytes the list does not stand for are kept after
// its rows, and the added row follows them.
//
// Input: the first byte is the most rows the list takes; the second, which row is deleted
// (modulo the rows plus one: none); the rest is the file.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzcheck.h"
#include "lists/listfiles.h"
#include "platform/forms/classes.h"
#include "platform/system/sysutils.h"
#include "scratchdir.h"

namespace {

const std::string kFile = "daiban.txt";

ino_t Inode(const std::string& name) {
  struct stat st {};
  Check(stat(name.c_str(), &st) == 0, "the list file is there");
  return st.st_ino;
}

void CheckAlone() {
  Check(FileNames() == std::vector<std::string>{kFile},
        "no other file is left beside the list file");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchDirectory({kFile});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int maxCount = data[0];
  const int deleteChoice = data[1];
  const std::string file(reinterpret_cast<const char*>(data) + 2, size - 2);
  WriteBytes(kFile, file);
  // What a list that takes every row reads of it (splitting is checked against the rules on its
  // own), and what a list of maxCount rows takes.
  TStrings whole, taken;
  whole.SetText(file);
  taken.SetMaxCount(maxCount);
  const bool fits = FailureOf<EStringListError>([&] { taken.SetText(file); }).empty();
  const bool readWhole = fits && whole.TextEnd() == file.size();

  TStrings list;
  list.SetMaxCount(maxCount);
  Check(FailureOf<EStringListError>([&] { LoadListFile(kFile, list); }) ==
            (fits ? "" : "Unable to insert a line"),
        "a load fails with \"Unable to insert a line\" exactly when the rows do not fit");
  Check(RowsOf(list) == RowsOf(taken),
        "a load gives the file's rows, up to the first that does not fit");

  // Saved unchanged.
  const ino_t before = Inode(kFile);
  SaveListFile(list, kFile);
  CheckAlone();
  if (readWhole) {
    Check(ReadBytes(kFile) == Written(RowsOf(list)), "a list read whole is saved as its rows");
  } else {
    Check(ReadBytes(kFile) == file && Inode(kFile) == before,
          "a save leaves a file read in part as it was while the list is unchanged");
  }
  TStrings again;
  again.SetMaxCount(maxCount);
  FailureOf<EStringListError>([&] { LoadListFile(kFile, again); });
  Check(RowsOf(again) == RowsOf(list), "loading what was saved gives the same rows");

  // Changed: a row deleted (or none), a row added, saved.
  std::vector<std::string_view> kept = RowsOf(list);
  const int deleted = deleteChoice % (list.Count() + 1) - 1;
  if (deleted >= 0) {
    list.Delete(deleted);
    kept.erase(kept.begin() + deleted);
  }
  list.SetMaxCount(TStrings().MaxCount());
  list.Add("added");
  const std::string rows = Written(kept);
  const std::size_t held = taken.TextEnd();
  SaveListFile(list, kFile);
  CheckAlone();
  if (readWhole) {
    Check(ReadBytes(kFile) == rows + "added\r\n", "a changed list read whole is saved as its rows");
    TStrings reread;
    LoadListFile(kFile, reread);
    Check(RowsOf(reread) == RowsOf(list), "the list holds what its file shows");
  } else {
    const std::string shown = deleted >= 0 ? rows : file.substr(0, held);
    Check(ReadBytes(kFile) == shown + file.substr(held) + "added\r\n",
          "the bytes a list does not stand for are kept after its rows, the added row after them");
  }
  return 0;
}
