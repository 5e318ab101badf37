#include "files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "fileio.h"
#include "folderlock.h"
#include "ownfiles.h"
#include "paths.h"
#include "recovery.h"
#include "syserror.h"

using fileio::CopyInto;
using fileio::CopyRange;
using fileio::Fd;
using fileio::Injected;
using fileio::SameFile;
using fileio::StampOf;
using fileio::WriteAt;

namespace {

std::function<int(ReplaceStep)>& Fault() {
  static std::function<int(ReplaceStep)> fault;
  return fault;
}

std::size_t shortReads = 0;
std::vector<std::string> committed;

[[noreturn]] void OpenFailure(const std::string& name, int code) {
  throw OpenError(name, code);
}
[[noreturn]] void CreateFailure(const std::string& name, int code) {
  throw CreateError(name, code);
}
[[noreturn]] void WriteFailure(int code) {
  throw EWriteError(std::string(SWriteError), code);
}

constexpr std::size_t kFirstRead = 1 << 20;
// A file this large is worth a helper thread to drop the system's copy of it, or to free it.
constexpr std::size_t kLargeFile = kFirstRead;
constexpr std::size_t kCopyBuffer = 1 << 20;
// A large file goes to the disk by parts of this size while the rest is still being written: the
// disk and the copy into the system's cache overlap, and the sync at the end waits for the last
// part only, not for all of it.
constexpr std::size_t kWriteBackStep = 4 << 20;
constexpr auto kLockPatience = std::chrono::seconds(5);

void IgnoreFileSizeSignal() {
  static const bool done = [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
    return true;
  }();
  (void)done;
}

// An unnamed file can be given a name only through /proc (or with a privilege).
bool UnnamedFilesCanBeNamed() {
  return access("/proc/self/fd", X_OK) == 0;
}

class Writer : public TFileWriter {
 public:
  Writer(int fd, int old)
      : fd_(fd), old_(old), buffer_(std::make_unique_for_overwrite<char[]>(kCopyBuffer)) {}

  void Write(std::string_view bytes) override {
    // Large pieces go straight to the file, without a copy through the buffer.
    if (bytes.size() >= kCopyBuffer) {
      Flush();
      while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), kWriteBackStep);
        if (const int code = WriteAt(fd_, bytes.data(), n, at_)) WriteFailure(code);
        at_ += static_cast<off_t>(n);
        bytes.remove_prefix(n);
        StartWriteBack();
      }
      return;
    }
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), kCopyBuffer - used_);
      std::memcpy(buffer_.get() + used_, bytes.data(), n);
      used_ += n;
      bytes.remove_prefix(n);
      if (used_ == kCopyBuffer) Flush();
    }
  }
  void CopyOld(std::uint64_t offset, std::uint64_t length) override {
    Flush();
    const int code =
        CopyRange(old_, static_cast<off_t>(offset), fd_, at_, static_cast<off_t>(length));
    if (code < 0) throw EReadError(std::string(SReadError), errno);
    if (code > 0) WriteFailure(code);
    at_ += static_cast<off_t>(length);
    StartWriteBack();
  }
  // Writes what is left; the file ends where the bytes end, also after a hole.
  void Finish() {
    Flush();
    if (ftruncate(fd_, at_) != 0) WriteFailure(errno);
  }

 private:
  void Flush() {
    if (const int code = WriteAt(fd_, buffer_.get(), used_, at_)) WriteFailure(code);
    at_ += static_cast<off_t>(used_);
    used_ = 0;
    StartWriteBack();
  }
  // Sends what was written since the last part to the disk, without waiting for it, once it is
  // a part's worth. A failure of that writing is the sync's to report.
  void StartWriteBack() {
    if (at_ - sent_ < static_cast<off_t>(kWriteBackStep)) return;
    sync_file_range(fd_, sent_, at_ - sent_, SYNC_FILE_RANGE_WRITE);
    sent_ = at_;
  }

  int fd_;
  int old_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  off_t at_ = 0;
  off_t sent_ = 0;  // where the part not yet sent to the disk starts
};

// Whether a new file can have the old one's owner and group.
bool CanKeepOwner(const struct stat& st) {
  if (geteuid() == 0) return true;
  if (st.st_uid != geteuid()) return false;
  if (st.st_gid == getegid()) return true;
  const int n = getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(n, 0)));
  if (n > 0 && getgroups(n, groups.data()) == n)
    return std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
  return false;
}

// Extended attributes, ACLs among them, from one open file to another; 0 or the error code. A
// file system without them has none to copy.
int CopyAttributes(int from, int to) {
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size < 0) return errno == ENOTSUP ? 0 : errno;
  std::string names(static_cast<std::size_t>(size), '\0');
  size = flistxattr(from, names.data(), names.size());
  if (size < 0) return errno;
  names.resize(static_cast<std::size_t>(size));
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    const ssize_t length = fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;  // gone meanwhile
    std::string value(static_cast<std::size_t>(length), '\0');
    const ssize_t got = fgetxattr(from, name, value.data(), value.size());
    if (got < 0) continue;
    if (fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) == 0) continue;
    // What the system's security modules keep is theirs to give.
    const bool user = std::strncmp(name, "user.", 5) == 0 || std::strncmp(name, "system.", 7) == 0;
    if (errno == ENOTSUP || (errno == EPERM && !user)) continue;
    return errno;
  }
  return 0;
}

}  // namespace

int fileio::Injected(ReplaceStep step) {
  return Fault() ? Fault()(step) : 0;
}

bool TFileStamp::operator==(const TFileStamp& o) const {
  return device == o.device && inode == o.inode && size == o.size &&
         modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
}

EFOpenError OpenError(const std::string& fileName, int code) {
  return EFOpenError(Format(SFOpenErrorEx, {ExpandFileName(fileName), SysErrorMessage(code)}),
                     code);
}

EFCreateError CreateError(const std::string& fileName, int code) {
  return EFCreateError(Format(SFCreateErrorEx, {ExpandFileName(fileName), SysErrorMessage(code)}),
                       code);
}

std::size_t AvailableMemory() {
  std::size_t available = SIZE_MAX;
  if (FILE* meminfo = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, meminfo))
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) available = kb * 1024;
    std::fclose(meminfo);
  }
  struct sysinfo info {};
  if (available == SIZE_MAX && sysinfo(&info) == 0)
    available = (static_cast<std::size_t>(info.freeram) + info.bufferram) * info.mem_unit;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    available = std::min<std::size_t>(available, limit.rlim_cur);
  return available;
}

// Runs `work` on a thread of its own, or here and now when no thread can be had.
template <class Work>
void Detached(Work work) {
  try {
    std::thread(work).detach();
  } catch (const std::system_error&) {
    work();
  }
}

// Once a large file is all in memory of our own, the system's cached copy of it only doubles
// what the file costs; dropping it is milliseconds of the kernel's work per hundred megabytes,
// done on a second thread while the program goes on.
void ForgetCachedCopy(int fd) {
  // The read is over: the file is not kept locked meanwhile.
  flock(fd, LOCK_UN);
  Detached([fd] {
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  });
}

TFileText ReadFileText(const std::string& fileName, std::size_t limit, std::size_t reach) {
  fileio::Folder folder;
  if (const int code = folder.Open(fileName)) OpenFailure(fileName, code);
  const std::string base = fileio::BaseName(fileName);
  // A link is followed only when it may be; any other file is opened as it is.
  struct stat link {};
  const bool linked = fstatat(folder.fd.get(), base.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(link.st_mode);
  if (linked && !folder.TrustsLink(link)) OpenFailure(fileName, EACCES);
  // Anything but a plain file could block or never end, or do something merely by being opened.
  struct stat st {};
  Fd fd(fileio::OpenPlain(folder, base, linked, O_RDONLY, &st));
  if (!fd) OpenFailure(fileName, errno == ELOOP ? EACCES : errno);
  if (flock(fd.get(), LOCK_SH | LOCK_NB) != 0) OpenFailure(fileName, errno);

  TFileText text;
  text.stamp = StampOf(st);
  const auto fileSize = static_cast<std::size_t>(st.st_size);
  auto reserve = [&](std::size_t bytes) {
    try {
      text.bytes.Reserve(bytes + 1, true);
    } catch (const std::bad_alloc&) {
      OpenFailure(fileName, ENOMEM);
    }
  };
  // Reads up to `end`; true when a zero byte ended the text before it.
  auto readUpTo = [&](std::size_t end) {
    while (text.size < end) {
      std::size_t want = end - text.size;
      if (shortReads) want = std::min(want, shortReads);
      char* at = text.bytes.data() + text.size;
      const ssize_t n = read(fd.get(), at, want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw EReadError(std::string(SReadError), errno);
      if (n == 0) return false;  // the file got shorter since it was measured
      if (const void* zero = std::memchr(at, '\0', static_cast<std::size_t>(n))) {
        text.size += static_cast<std::size_t>(static_cast<const char*>(zero) - at);
        return true;
      }
      text.size += static_cast<std::size_t>(n);
    }
    return false;
  };
  const std::size_t first = std::min(fileSize, kFirstRead);
  reserve(first);
  if (readUpTo(first) || text.size < first || fileSize == first) return text;
  if (fileSize > limit) OpenFailure(fileName, fileSize > reach ? EFBIG : ENOMEM);
  reserve(fileSize);
  readUpTo(fileSize);
  static_assert(kLargeFile <= kFirstRead, "every file read past its first part is large");
  ForgetCachedCopy(fd.Release());
  return text;
}

struct TFileTransaction::Folder : fileio::Folder {
  std::unique_ptr<TFolderLock> lock;
};

struct TFileTransaction::Entry {
  using Kind = ownfiles::TRecordEntry::Kind;

  std::string name;  // as given, for messages
  std::string base;  // in the folder
  const fileio::Folder* folder = nullptr;
  fileio::Lookup planned;  // what was there when the save was planned
  TFileContent content;
  int replaceOrder = 0;
  Kind kind = Kind::Rename;
  Fd old;  // the file being replaced or written into, read-only, locked for us alone
  struct stat oldSt {};
  Fd temp;
  std::string tempName;
  struct stat tempSt {};  // as named
  TFileStamp written;
  bool applied = false;    // the file has taken its new contents
  std::string madeTarget;  // a link's target made by this save, as the link names it

  ~Entry() {
    if (!tempName.empty()) unlinkat(Dir(), tempName.c_str(), 0);
    // A file made where a link leads, for a save that did not happen, goes again.
    struct stat st {};
    if (!madeTarget.empty() && !applied &&
        fstatat(Dir(), madeTarget.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, oldSt))
      unlinkat(Dir(), madeTarget.c_str(), 0);
  }

  // A link to a file not there yet: the file is made, empty, where the link leads as it was
  // looked at (read once, never followed again), and then written in place.
  void MakeLinkTarget() {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlinkat(Dir(), base.c_str(), target.data(), target.size());
    if (n < 0) Fail(errno);
    target.resize(static_cast<std::size_t>(n));
    struct stat link {};
    if (fstatat(Dir(), base.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(link, planned.linkSt))
      throw EFileChanged(name);
    old.Reset(
        openat(Dir(), target.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!old && errno == EEXIST) throw EFileChanged(name);
    if (!old || fstat(old.get(), &oldSt) != 0) Fail(errno);
    madeTarget = target;
    planned.st = oldSt;
    planned.exists = true;
  }

  int Dir() const { return folder->fd.get(); }
  bool InPlace() const { return kind != Kind::Rename; }
  [[noreturn]] void Fail(int code) const { CreateFailure(name, code); }

  void CheckAndLock() {
    if (planned.error) Fail(planned.error);
    if (!planned.exists) {
      kind = planned.link ? Kind::CopyThrough : Kind::Rename;
      if (kind == Kind::CopyThrough) MakeLinkTarget();
      return;
    }
    const struct stat& st = planned.st;
    if (S_ISDIR(st.st_mode)) Fail(EISDIR);
    if (!S_ISREG(st.st_mode)) Fail(EINVAL);
    // Read-only means no write permission bit, also for root, whom no permission check stops.
    if ((st.st_mode & 0222) == 0) Fail(EACCES);
    if (faccessat(Dir(), base.c_str(), W_OK, AT_EACCESS) != 0) Fail(errno);
    old.Reset(fileio::OpenPlain(*folder, base, planned.link, O_RDONLY, &oldSt));
    if (!old && (errno == ELOOP || errno == EINVAL || errno == EISDIR || errno == ESTALE))
      throw EFileChanged(name);  // something else took its place since it was looked at
    if (!old) Fail(errno);
    if (!SameFile(oldSt, st)) throw EFileChanged(name);
    if (flock(old.get(), LOCK_EX | LOCK_NB) != 0) Fail(errno);
    kind = planned.link                                 ? Kind::CopyThrough
           : oldSt.st_nlink > 1 || !CanKeepOwner(oldSt) ? Kind::Copy
                                                        : Kind::Rename;
  }

  void CreateTemporary(const std::string& tag) {
    if (const int code = Injected(ReplaceStep::CreateTemporary)) Fail(code);
    // A copy to be written in place is ours alone; a file to take the old one's place starts
    // with its permission bits, or as any new file.
    const mode_t mode = !planned.exists ? 0666 : InPlace() ? 0600 : (oldSt.st_mode & 0777);
    if (UnnamedFilesCanBeNamed()) {
      temp.Reset(openat(Dir(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
      if (temp) return;
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno);
    }
    for (int attempt = 0; attempt < 100 && !temp; ++attempt) {
      const std::string candidate = ownfiles::Temporary(tag, base);
      temp.Reset(openat(Dir(), candidate.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode));
      if (temp)
        tempName = candidate;
      else if (errno != EEXIST)
        Fail(errno);
    }
    if (!temp) Fail(EEXIST);
  }

  void SetAttributes() {
    if (!planned.exists || InPlace()) return;
    if (const int code = Injected(ReplaceStep::SetAttributes)) Fail(code);
    const struct stat& st = oldSt;
    // Owner and group first: a change of owner clears the set-id bits, which come next.
    if (fchown(temp.get(), geteuid() == 0 ? st.st_uid : static_cast<uid_t>(-1), st.st_gid) != 0)
      Fail(errno);
    if (const int code = CopyAttributes(old.get(), temp.get())) Fail(code);
    if (fchmod(temp.get(), st.st_mode & 07777) != 0) Fail(errno);
  }

  void Name(const std::string& tag) {
    if (tempName.empty()) {
      const std::string proc = "/proc/self/fd/" + std::to_string(temp.get());
      for (int attempt = 0; attempt < 100 && tempName.empty(); ++attempt) {
        const std::string candidate = ownfiles::Temporary(tag, base);
        if (linkat(AT_FDCWD, proc.c_str(), Dir(), candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
          tempName = candidate;
        else if (errno != EEXIST)
          Fail(errno);
      }
      if (tempName.empty()) Fail(EEXIST);
    }
    // As named: what a record of it says, and what the next start finds.
    if (fstat(temp.get(), &tempSt) != 0) Fail(errno);
  }

  void Prepare(const std::string& tag) {
    CheckAndLock();
    CreateTemporary(tag);
    Writer writer(temp.get(), old.get());
    content(writer);
    writer.Finish();
    SetAttributes();
    if (const int code = Injected(ReplaceStep::Sync)) WriteFailure(code);
    if (fsync(temp.get()) != 0) WriteFailure(errno);
    Name(tag);
  }

  // Whether the name still stands for the file the save was planned on, as it was then.
  bool Unchanged() const {
    const fileio::Lookup now = fileio::LookUp(*folder, base);
    if (now.error != planned.error || now.exists != planned.exists || now.link != planned.link)
      return false;
    if (now.link && !SameFile(now.linkSt, planned.linkSt)) return false;
    return !now.exists || StampOf(now.st) == StampOf(planned.st);
  }

  ownfiles::TRecordEntry Recorded() const {
    ownfiles::TRecordEntry e;
    e.kind = kind;
    e.temporary = tempName;
    e.file = base;
    e.temporaryInode = tempSt.st_ino;
    e.temporarySize = tempSt.st_size;
    e.temporaryChangedSec = tempSt.st_ctim.tv_sec;
    e.temporaryChangedNsec = tempSt.st_ctim.tv_nsec;
    if (planned.exists) {
      e.fileDevice = oldSt.st_dev;
      e.fileInode = oldSt.st_ino;
      e.fileSize = oldSt.st_size;
      e.fileModifiedSec = oldSt.st_mtim.tv_sec;
      e.fileModifiedNsec = oldSt.st_mtim.tv_nsec;
    }
    return e;
  }

  // The file takes its new contents; 0 or the error code.
  int Apply() {
    if (const int code = Injected(ReplaceStep::Rename)) return code;
    if (!InPlace()) {
      int result = 0;
      if (!planned.exists) {
        // Whatever appeared under the name since the last look is never replaced.
        result = renameat2(Dir(), tempName.c_str(), Dir(), base.c_str(), RENAME_NOREPLACE);
        if (result != 0 && errno == EINVAL)
          result = renameat(Dir(), tempName.c_str(), Dir(), base.c_str());
      } else {
        result = renameat(Dir(), tempName.c_str(), Dir(), base.c_str());
      }
      if (result != 0) return errno;
      tempName.clear();
      struct stat st {};
      if (fstat(temp.get(), &st) == 0) written = StampOf(st);
      return 0;
    }
    // The very file looked at and locked, never what its name leads to now.
    Fd to(fileio::ReopenForWriting(old.get()));
    struct stat st {};
    if (!to && errno == ENOENT)  // no /proc
      to.Reset(fileio::OpenPlain(*folder, base, kind == Kind::CopyThrough, O_WRONLY, &st));
    if (!to) return errno;
    if (fstat(to.get(), &st) != 0) return errno;
    if (!SameFile(st, oldSt)) return EBUSY;
    if (const int code = CopyInto(temp.get(), to.get())) return code;
    if (fstat(to.get(), &st) == 0) written = StampOf(st);
    return 0;
  }
};

TFileTransaction::TFileTransaction(std::string tag, std::vector<std::string> fileNames)
    : tag_(std::move(tag)), folder_(std::make_unique<Folder>()) {
  if (fileNames.empty()) return;
  const std::string& first = fileNames.front();
  for (const std::string& name : fileNames)
    if (fileio::DirName(name) != fileio::DirName(first)) CreateFailure(name, EXDEV);
  if (const int code = folder_->Open(first)) CreateFailure(first, code);
  folder_->lock = std::make_unique<TFolderLock>(folder_->fd.get(), tag_, kLockPatience);
  if (!folder_->lock->Held()) {
    const int code = folder_->lock->Error();
    // A lock kept by another copy is that copy's save, and a folder that cannot be written
    // cannot have the list written either; anything else in the lock's place is named itself.
    if (code != EEXIST) CreateFailure(first, code);
    const std::string dir = fileio::DirName(first);
    CreateFailure(dir == "." ? folder_->lock->Name() : dir + "/" + folder_->lock->Name(), code);
  }
  std::vector<std::string> bases;
  for (const std::string& name : fileNames) bases.push_back(fileio::BaseName(name));
  fileio::RecoverFolder(*folder_, tag_, bases);
  for (const std::string& name : fileNames) {
    auto entry = std::make_unique<Entry>();
    entry->name = name;
    entry->base = fileio::BaseName(name);
    entry->folder = folder_.get();
    entry->planned = fileio::LookUp(*folder_, entry->base);
    entries_.push_back(std::move(entry));
  }
}

TFileTransaction::~TFileTransaction() {
  // The new versions go before the lock does.
  entries_.clear();
}

std::optional<TFileStamp> TFileTransaction::Current(std::size_t file) const {
  const fileio::Lookup& found = entries_.at(file)->planned;
  if (found.error) {
    // Never taken for a missing file, nor for the file as read.
    TFileStamp unknown;
    unknown.inode = static_cast<ino_t>(-1);
    return unknown;
  }
  if (!found.exists) return std::nullopt;
  return StampOf(found.st);
}

bool TFileTransaction::IsPlainFile(std::size_t file) const {
  const fileio::Lookup& found = entries_.at(file)->planned;
  return found.exists && !found.error && S_ISREG(found.st.st_mode);
}

void TFileTransaction::Replace(std::size_t file, TFileContent content) {
  entries_.at(file)->content = std::move(content);
  entries_.at(file)->replaceOrder = ++replacements_;
}

TFileStamp TFileTransaction::Written(std::size_t file) const {
  return entries_.at(file)->written;
}

bool TFileTransaction::Applied(std::size_t file) const {
  return entries_.at(file)->applied;
}

void TFileTransaction::Commit() {
  IgnoreFileSizeSignal();
  std::vector<Entry*> work;
  for (auto& e : entries_)
    if (e->content) work.push_back(e.get());
  if (work.empty()) return;
  for (Entry* e : work) {
    folder_->lock->Refresh();
    e->Prepare(tag_);
  }
  folder_->lock->Refresh();

  const int dir = folder_->fd.get();
  // A copy stopped for long may have lost the lock to one that took it for dead: then that one
  // saves, and this one does not.
  if (!folder_->lock->StillHeld()) work.front()->Fail(EWOULDBLOCK);
  const auto checkUnchanged = [&] {
    for (Entry* e : work)
      if (!e->Unchanged()) return e;
    return static_cast<Entry*>(nullptr);
  };
  if (Entry* changed = checkUnchanged()) throw EFileChanged(changed->name);

  // One file put in place by a rename needs no record: the rename is the change.
  const bool inPlace = std::any_of(work.begin(), work.end(), [](Entry* e) { return e->InPlace(); });
  bool recorded = work.size() > 1 || inPlace;
  const std::string record = ownfiles::Record(tag_);
  struct stat occupied {};
  if (recorded && fstatat(dir, record.c_str(), &occupied, AT_SYMLINK_NOFOLLOW) == 0) {
    // Something the start left alone holds the record's name, and is never replaced. Files put
    // in place by renames are still replaced, one after the other, each whole; a row moved
    // between them may then be in both after a kill, never in neither. A file written in place
    // could be left half written without its record: that save waits until the name is free.
    if (inPlace) CreateFailure(fileio::DirName(work.front()->name) == "." ? record
                                   : fileio::DirName(work.front()->name) + "/" + record,
                               EEXIST);
    fileio::ReportLeftAlone(*folder_, tag_, record, "saved without a record while it is there");
    recorded = false;
  }
  if (recorded) {
    ownfiles::TRecord entries;
    for (Entry* e : work) entries.entries.push_back(e->Recorded());
    const std::string text = ownfiles::EncodeRecord(entries, tag_);
    const std::string draft = ownfiles::RecordDraft(tag_);
    Fd fd(openat(dir, draft.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd) WriteFailure(errno);
    // The record must be on the disk before the first list is replaced: after a power cut, a
    // replaced list without its record would leave a row moved between the lists in neither.
    int code = Injected(ReplaceStep::Record);
    if (!code) code = WriteAt(fd.get(), text.data(), text.size(), 0);
    if (!code && fsync(fd.get()) != 0) code = errno;
    // Whatever took the record's name since it was looked at is never replaced.
    bool named = false;
    if (!code) {
      named = renameat2(dir, draft.c_str(), dir, record.c_str(), RENAME_NOREPLACE) == 0;
      if (!named && errno == EINVAL) named = renameat(dir, draft.c_str(), dir, record.c_str()) == 0;
      if (!named) code = errno;
    }
    if (!code && fsync(dir) != 0 && errno != EINVAL) code = errno;
    if (code) {
      unlinkat(dir, named ? record.c_str() : draft.c_str(), 0);
      WriteFailure(code);
    }
    committed_ = true;
    // The last look, right before the files change: a change found now is withdrawn, the
    // record first and durably, so that a kill meanwhile leaves only new versions that the next
    // start throws away, never a record with some of them gone.
    if (Entry* changed = checkUnchanged()) {
      unlinkat(dir, record.c_str(), 0);
      fsync(dir);
      committed_ = false;
      Injected(ReplaceStep::Withdraw);
      throw EFileChanged(changed->name);  // the new versions go with their entries
    }
  }

  // Past the record, or with none, the change stands: what it made stays.
  for (Entry* e : work) e->madeTarget.clear();

  // The files take their contents in the order they were given theirs: a file that only gains
  // rows can go before one that loses them, so that a row moved between them is in one of them
  // at every moment, also for a reader that comes before the next start.
  std::vector<Entry*> order = work;
  std::stable_sort(order.begin(), order.end(),
                   [](Entry* a, Entry* b) { return a->replaceOrder < b->replaceOrder; });
  for (Entry* e : order) {
    if (const int code = e->Apply()) {
      if (!recorded) e->Fail(code);
      // Past the record the change stands: whoever next saves or starts finishes it.
      for (Entry* left : work) left->tempName.clear();
      e->Fail(code);
    }
    e->applied = true;
    if (e->InPlace()) {
      unlinkat(dir, e->tempName.c_str(), 0);
      e->tempName.clear();
    }
  }
  committed_ = true;
  for (Entry* e : work) committed.push_back(ExpandFileName(e->name));
  // Its removal becomes durable with the folder's sync below; should it not, the next start
  // finds the new versions gone and has nothing to carry out.
  if (recorded) unlinkat(dir, record.c_str(), 0);

  if (const int code = Injected(ReplaceStep::SyncDirectory)) WriteFailure(code);
  if (fsync(dir) != 0 && errno != EINVAL) WriteFailure(errno);
  // A replaced file is freed when its last descriptor closes: for a large one, milliseconds of
  // the file system's work, which a second thread does while the program goes on (or ends).
  for (Entry* e : work) {
    if (e->InPlace() || !e->old || e->oldSt.st_size < static_cast<off_t>(kLargeFile)) continue;
    const int fd = e->old.Release();
    Detached([fd] { close(fd); });
  }
}

void RecoverFiles(const std::string& tag, const std::vector<std::string>& fileNames) {
  if (fileNames.empty()) return;
  fileio::Folder folder;
  if (folder.Open(fileNames.front()) != 0) return;  // nothing there to look after
  std::vector<std::string> bases;
  for (const std::string& name : fileNames) {
    if (fileio::DirName(name) != fileio::DirName(fileNames.front())) return;
    bases.push_back(fileio::BaseName(name));
  }
  // A save of another copy that does not end in time is left to end on its own.
  const TFolderLock lock(folder.fd.get(), tag, kLockPatience);
  if (!lock.Held()) return;
  fileio::RecoverFolder(folder, tag, bases);
}

const std::vector<std::string>& CommittedFiles() {
  return committed;
}
void ForgetCommittedFiles() {
  committed.clear();
}

void SetReplaceFaultForTesting(std::function<int(ReplaceStep)> fault) {
  Fault() = std::move(fault);
}

void SetShortReadsForTesting(std::size_t bytes) {
  shortReads = bytes;
}
