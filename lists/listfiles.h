#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "platform/forms/classes.h"

// A list file holds one list, one item per line, each line ended by CR LF. The bytes are the
// rows' bytes, unconverted.

struct ListFile {
  std::string fileName;
  TStrings* list;
};

// What the program's temporary files and records beside the list files are named after.
inline constexpr char kListFileTag[] = "brenvik";

// The largest list file the lists take: half the memory available, and no more than the rows'
// offsets reach. A larger one is refused unless its text ends (at a zero byte) early.
std::size_t ListFileLimit();

// Replaces the list's rows with the file's lines. A line ends at CR LF, LF, CR or a zero byte; a
// zero byte also ends the text, and nothing after it is read. On failure the list keeps what it
// had (or the rows read before a row could not be added) and the exception tells why.
//
// The list remembers the file as it was read, so that saving knows what it must keep: the bytes
// after the rows, and whatever another program changed in the file meanwhile.
void LoadListFile(const std::string& fileName, TStrings& list);

// Finishes what a save killed before it could end left behind, then loads every list, also after
// one has failed, and returns the failures to report in order. Every file missing is a first
// start: only the first of them is reported then.
std::vector<std::exception_ptr> LoadListFiles(const std::vector<ListFile>& files);

// Writes the lists to their files as one change: all of them or none, and the lists in memory
// stay as they were when it fails. Another copy of the program saving in the same directory
// waits meanwhile. For each list:
// - a file as it was last read or written is written with the list's rows; the bytes the rows do
//   not stand for (after a zero byte) are kept after them, with the rows added since after those;
//   with no row changed, such a file is left as it is;
// - a file that changed since (another copy of the program, a sync tool, an editor; a file that
//   could not be read at the start) is merged: the file as it is now, less the rows this list
//   removed since (one occurrence each, by their bytes, nearest to where they stood), then the
//   rows it added; with nothing changed here it is left as it is;
// - a file that is not there (any more) is written with the list's rows.
// Afterwards each list holds what its file now shows, which is what the next save starts from.
void SaveListFiles(const std::vector<ListFile>& files);
void SaveListFile(TStrings& list, const std::string& fileName);
