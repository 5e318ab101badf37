#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "mapped.h"
#include "sysutils.h"

// Reading and writing whole files, with the sharing rules of a system with share modes:
// advisory locks, never waited for. While a file is read no cooperating program may write it;
// while it is written none may open it. Copies of one program serialise their saves in a
// folder by a lock file in it, which they wait for a while.

// One version of a file's bytes: while its stamp stays the same, they are taken as unchanged. A
// change of its permissions or owner alone is no new version.
struct TFileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const TFileStamp& other) const;
};

// The failures of a file, worded as the user sees them:
// "Cannot open file "<full path>". <system text>" and "Cannot create file "<full path>". ...".
EFOpenError OpenError(const std::string& fileName, int code);
EFCreateError CreateError(const std::string& fileName, int code);

// What this process may still take of memory, as far as the system tells: the memory available
// (or free, without /proc) and the address-space limit.
std::size_t AvailableMemory();

// The start of a file's text, up to its first zero byte, read under a shared lock. Nothing after
// that byte is read: a file of holes opens at once.
struct TFileText {
  TMappedBuffer bytes;    // room for one more byte than read
  std::size_t size = 0;   // what was read: the whole file, or up to its first zero byte
  TFileStamp stamp;       // the file as it was read
};

// Opens an existing file for reading (never creates it) and reads it, also when the system
// delivers it in pieces. A link is followed only where nobody else could have put it: in a
// folder others may write, it must be the user's or the folder owner's. Failures:
//   EFOpenError when it cannot be opened: missing, no access, a link that is not followed, a
//     directory or other non-plain file, locked for writing; too large, when the file is larger
//     than `limit` bytes and has no zero byte in its first megabyte: "File too large" beyond
//     `reach`, else "Cannot allocate memory", also when memory runs out;
//   EReadError "Stream read error" when reading fails.
TFileText ReadFileText(const std::string& fileName, std::size_t limit, std::size_t reach);

// Writes the new bytes of a file, checked, through a small buffer. The old file's bytes can be
// copied in as they are, holes kept as holes.
class TFileWriter {
 public:
  virtual ~TFileWriter() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Copies the old file's bytes [offset, offset + length).
  virtual void CopyOld(std::uint64_t offset, std::uint64_t length) = 0;
};
using TFileContent = std::function<void(TFileWriter&)>;

// Replaces files of one folder together, all or nothing, also when the process is killed at any
// moment: every new file is written and synced beside its file first; then one record of the
// change is synced, which is the moment the change happens; then the files take their new
// contents. A start or a save that finds such a record finishes the change; without one it
// throws away what a killed save left.
//
// A file keeps what the user set up: a link stays a link and its target gets the text; the new
// file gets the old one's owner and group (before its permission bits, so that set-id bits
// stay), its permission bits, its extended attributes and ACLs. Where the new file cannot be the
// old one's equal (a link, another owner's file, or one with other hard links), the new bytes
// are written into the file itself, from the synced copy the record names.
//
// Everything happens in the files' folder, opened once, by plain names: the new versions, the
// record and the lock are the program's own files there (see ownfiles.h), and a record names
// nothing else. What a record says is done only when the record and every file it names are
// exactly what a save of this user made (see RecoverFiles).
class TFileTransaction {
 public:
  // Locks the files' folder against other saves of the same tag (waiting a few seconds at most;
  // "Cannot create file" otherwise) and finishes or throws away a killed save's leftovers. The
  // files must lie in one folder.
  TFileTransaction(std::string tag, std::vector<std::string> fileNames);
  ~TFileTransaction();
  TFileTransaction(const TFileTransaction&) = delete;
  TFileTransaction& operator=(const TFileTransaction&) = delete;

  // The file as it is now, under the lock; nullopt when there is none.
  std::optional<TFileStamp> Current(std::size_t file) const;
  // Whether what is there now is a plain file (and not a directory, a device, or unknown).
  bool IsPlainFile(std::size_t file) const;

  // The file gets the bytes that `content` writes; a file given none is left alone. Once the
  // change is recorded, the files take their contents in the order of these calls.
  void Replace(std::size_t file, TFileContent content);

  // Failures, for the first file that fails, nothing replaced:
  //   EFileChanged when a file was changed by another program since Current() looked at it,
  //     found right before the change is recorded and again right before the files take their
  //     new contents: the caller looks again and retries;
  //   EFCreateError when a file cannot be replaced: read-only (no write permission bit, whoever
  //     runs the program), no access, a directory or other non-plain file of that name, a
  //     directory that cannot be written, locked by another program, or the folder's lock lost
  //     to another copy meanwhile;
  //   EWriteError "Stream write error" when the text cannot be written whole: a full disk, a
  //     file-size limit, a failed sync.
  // A failure after the record was synced (a failed directory sync) is thrown as well, but the
  // change has happened: Committed() tells.
  void Commit();
  bool Committed() const { return committed_; }
  // Whether the file took its new contents: all of them after the commit; without a record (one
  // file, or a record's name held by something else), the ones replaced before a failure.
  bool Applied(std::size_t file) const;
  // After the file took its new contents: the replaced file as it is now.
  TFileStamp Written(std::size_t file) const;

 private:
  struct Entry;
  struct Folder;
  std::string tag_;
  std::unique_ptr<Folder> folder_;
  std::vector<std::unique_ptr<Entry>> entries_;
  bool committed_ = false;
  int replacements_ = 0;
};

// A file changed by another program while a save was being made of it.
class EFileChanged : public std::exception {
 public:
  explicit EFileChanged(std::string fileName) : fileName_(std::move(fileName)) {}
  const std::string& FileName() const { return fileName_; }
  const char* what() const noexcept override { return fileName_.c_str(); }

 private:
  std::string fileName_;
};

// Finishes or throws away what a killed save of these files left, under the same lock. A record
// is carried out only when it is a plain file of this user's with no other name, of the size and
// format that a save writes, naming only these files and new versions of them in the program's
// pattern, each new version a plain file of this user's with one name, made exactly when the
// record says, and each file still the one the record was made for. Anything else in the folder
// is left where it is, and said once on standard error. Only the program's own files of this
// user's, named exactly in its pattern, are removed as leftovers.
void RecoverFiles(const std::string& tag, const std::vector<std::string>& fileNames);

// The full paths of the files written since they were last forgotten, for a report where no box
// can be shown.
const std::vector<std::string>& CommittedFiles();
void ForgetCommittedFiles();

// The steps of a save, and a hook that makes one of them fail with an error code, so that tests
// can show what every failure leaves behind. Return 0 to let the step run.
// Record comes after the first look at whether the files changed, Rename after the second;
// Withdraw is where a change found by the second look has had its record taken back.
enum class ReplaceStep {
  CreateTemporary,
  Write,
  Sync,
  SetAttributes,
  Record,
  Rename,
  SyncDirectory,
  Withdraw
};
void SetReplaceFaultForTesting(std::function<int(ReplaceStep)> fault);
// Makes every read of a file deliver at most this many bytes (0: as the system does).
void SetShortReadsForTesting(std::size_t bytes);
