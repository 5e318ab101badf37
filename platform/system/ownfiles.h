#pragma once

#include <sys/types.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The files a program keeps beside its list files while it saves them, and nothing else: their
// names follow one exact pattern, so that a file of the user's that merely begins the same way is
// never taken for one of them.
//
//   .<file>.<tag>-<suffix>    a new version of <file>, written beside it
//   .<tag>-commit             the record of a change: which new versions take which names
//   .<tag>-commit-<suffix>    a record while it is being written
//   .<tag>-lock               held while one copy of the program saves in the folder
//   .<tag>-lock-break         held while a lock whose holder died is taken away
//
// <suffix> is exactly kSuffixLength letters and digits, lower case.
namespace ownfiles {

inline constexpr std::size_t kSuffixLength = 10;

std::string RandomSuffix();
bool IsSuffix(std::string_view text);

std::string Temporary(std::string_view tag, std::string_view file);  // with a new suffix
bool IsTemporaryOf(std::string_view name, std::string_view tag, std::string_view file);
std::string Record(std::string_view tag);
std::string RecordDraft(std::string_view tag);  // with a new suffix
bool IsRecordDraft(std::string_view name, std::string_view tag);
std::string Lock(std::string_view tag);
std::string LockBreaker(std::string_view tag);

// One file's part of a recorded change.
struct TRecordEntry {
  enum class Kind {
    Rename,       // the new version takes the file's name
    Copy,         // the new version's bytes are written into the file itself
    CopyThrough,  // the file is a link: its target gets the new version's bytes
  };
  Kind kind = Kind::Rename;
  std::string temporary;  // names in the folder, nothing more
  std::string file;
  // The new version as it was when the change was recorded: what it was made of cannot be faked
  // by a file put there later, whose change time and inode are the system's choice.
  ino_t temporaryInode = 0;
  off_t temporarySize = 0;
  std::int64_t temporaryChangedSec = 0;
  std::int64_t temporaryChangedNsec = 0;
  // What the new version goes into: for Rename the file it replaces (0: there was none), for
  // Copy the file itself, for CopyThrough the link's target; and that file's size and time of
  // change as the save found it, which a file replaced whole must still have.
  dev_t fileDevice = 0;
  ino_t fileInode = 0;
  off_t fileSize = 0;
  std::int64_t fileModifiedSec = 0;
  std::int64_t fileModifiedNsec = 0;

  bool operator==(const TRecordEntry&) const = default;
};

struct TRecord {
  std::vector<TRecordEntry> entries;
  bool operator==(const TRecord&) const = default;
};

// The largest record that can be: what a record of this many files takes at most.
std::size_t MaxRecordSize(std::size_t files);

std::string EncodeRecord(const TRecord& record, std::string_view tag);

// Reads a record as this program writes it, and only such a record: its format and version, a
// checksum over the whole, and every name a plain name of one of `files` or a new version of it
// in the exact pattern, each file at most once. Otherwise nullopt, with the reason in `why`.
std::optional<TRecord> DecodeRecord(std::string_view bytes, std::string_view tag,
                                    const std::vector<std::string>& files, std::string* why);

}  // namespace ownfiles
