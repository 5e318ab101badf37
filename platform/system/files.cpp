#include "files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/xattr.h>
#include <system_error>
#include <thread>
#include <utility>
#include <unistd.h>

#include "paths.h"
#include "syserror.h"

namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::function<int(ReplaceStep)>& Fault() {
  static std::function<int(ReplaceStep)> fault;
  return fault;
}

// 0 when the step may run; else the error code it fails with.
int Injected(ReplaceStep step) { return Fault() ? Fault()(step) : 0; }

std::size_t shortReads = 0;
std::vector<std::string> committed;

[[noreturn]] void OpenFailure(const std::string& name, int code) { throw OpenError(name, code); }
[[noreturn]] void CreateFailure(const std::string& name, int code) { throw CreateError(name, code); }
[[noreturn]] void WriteFailure(int code) { throw EWriteError(std::string(SWriteError), code); }

constexpr std::size_t kFirstRead = 1 << 20;
// A file this large is worth a helper thread to drop the system's copy of it, or to free it.
constexpr std::size_t kLargeFile = kFirstRead;
constexpr std::size_t kCopyBuffer = 1 << 20;
// A large file goes to the disk by parts of this size while the rest is still being written: the
// disk and the copy into the system's cache overlap, and the sync at the end waits for the last
// part only, not for all of it.
constexpr std::size_t kWriteBackStep = 4 << 20;
constexpr auto kLockPatience = std::chrono::seconds(5);

std::string DirName(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name finally stands for, following links, also to a target not there yet; empty
// with errno set when the links go round.
std::string FollowLinks(const std::string& fileName) {
  std::string path = fileName;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return path;
    target.resize(static_cast<std::size_t>(n));
    path = target.front() == '/' ? target : DirName(path) + "/" + target;
  }
  errno = ELOOP;
  return {};
}

TFileStamp StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// Writing past a file-size limit must fail the write, not end the program.
void IgnoreFileSizeSignal() {
  static const bool done = [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
    return true;
  }();
  (void)done;
}

std::string RandomSuffix() {
  static std::mt19937_64 random{std::random_device{}()};
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 10; ++i) suffix += letters[random() % (sizeof letters - 1)];
  return suffix;
}

std::string TemporaryPrefix(const std::string& tag, const std::string& base) {
  return "." + base + "." + tag + "-";
}
std::string RecordName(const std::string& tag) { return "." + tag + "-commit"; }

// An unnamed file can be given a name only through /proc (or with a privilege).
bool UnnamedFilesCanBeNamed() { return access("/proc/self/fd", X_OK) == 0; }

// Takes an flock, waiting a while for another holder to let go; false with errno set.
bool WaitForLock(int fd, int operation) {
  const auto end = std::chrono::steady_clock::now() + kLockPatience;
  while (flock(fd, operation | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Writes all the bytes at the offset; 0 or the error code.
int WriteAt(int fd, const char* data, std::size_t size, off_t at) {
  while (size > 0) {
    if (const int code = Injected(ReplaceStep::Write)) return code;
    const ssize_t n = pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    data += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
  return 0;
}

// Copies [offset, offset + length) of one file to `at` of another; holes stay holes. 0 or the
// error code of the write (a failed read is -1).
int CopyRange(int from, off_t offset, int to, off_t at, off_t length) {
  const off_t end = offset + length;
  std::unique_ptr<char[]> buffer;
  while (offset < end) {
    off_t data = lseek(from, offset, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // nothing but a hole to the end
    if (data < 0) data = offset;            // no holes known here: all of it is data
    if (data >= end) break;
    at += data - offset;
    offset = data;
    off_t hole = lseek(from, offset, SEEK_HOLE);
    if (hole < 0 || hole > end) hole = end;
    if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kCopyBuffer);
    while (offset < hole) {
      const auto want = static_cast<std::size_t>(std::min<off_t>(hole - offset, kCopyBuffer));
      const ssize_t n = pread(from, buffer.get(), want, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      if (const int code = WriteAt(to, buffer.get(), static_cast<std::size_t>(n), at)) return code;
      offset += n;
      at += n;
    }
  }
  return 0;
}

// The new bytes of one file, through a buffer of a fixed size.
class Writer : public TFileWriter {
 public:
  Writer(int fd, int old) : fd_(fd), old_(old), buffer_(std::make_unique_for_overwrite<char[]>(kCopyBuffer)) {}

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

// A file of a transaction, or of a recovery: where it is and what it is now.
struct Place {
  std::string name;    // as given, for messages
  std::string target;  // links followed
  std::string base;
  std::string absoluteDir;
  Fd dir;
  bool exists = false;
  int statError = 0;  // something is there that cannot be looked at
  struct stat st {};

  void Open(const std::string& fileName) {
    name = fileName;
    target = FollowLinks(fileName);
    if (target.empty()) CreateFailure(name, errno);
    base = BaseName(target);
    const std::string dirName = DirName(target);
    absoluteDir = dirName.front() == '/' ? dirName : ExpandFileName(dirName);
    dir.Reset(open(dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) CreateFailure(name, errno);
    Refresh();
  }
  void Refresh() {
    exists = fstatat(dir.get(), base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    statError = exists || errno == ENOENT ? 0 : errno;
    if (statError) {
      // Never taken for a missing file.
      exists = true;
      st = {};
      st.st_ino = static_cast<ino_t>(-1);
    }
  }
};

// Puts the bytes of one file into another, which keeps its inode, owner and links; 0 or the
// error code.
int CopyInto(int from, int to) {
  struct stat st {};
  if (fstat(from, &st) != 0) return errno;
  const int code = CopyRange(from, 0, to, 0, st.st_size);
  if (code != 0) return code < 0 ? EIO : code;
  if (ftruncate(to, st.st_size) != 0) return errno;
  return fsync(to) == 0 ? 0 : errno;
}

// Carries out a record of a change that was synced: each file takes its new contents, where
// they are still waiting. Then the record goes.
void FinishRecorded(int dir, const std::string& record) {
  Fd fd(openat(dir, record.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return;
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd.get(), buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  std::vector<std::string> fields;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\0', at);
    if (end == std::string::npos) break;
    fields.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::string> dirs;
  for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
    const std::string& kind = fields[i];
    const std::string& temp = fields[i + 1];
    const std::string& target = fields[i + 2];
    if (access(temp.c_str(), F_OK) != 0) continue;  // done before the end came
    if (kind == "copy") {
      Fd from(open(temp.c_str(), O_RDONLY | O_CLOEXEC));
      Fd to(open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
      if (from && to && CopyInto(from.get(), to.get()) == 0) unlink(temp.c_str());
    } else {
      rename(temp.c_str(), target.c_str());
    }
    dirs.push_back(DirName(target));
  }
  for (const std::string& d : dirs) {
    Fd handle(open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle) fsync(handle.get());
  }
  unlinkat(dir, record.c_str(), 0);
  fsync(dir);
}

// What a killed save left in a directory: a synced record is finished, every temporary file of
// the tag beside the files removed.
void RemoveLeftovers(int dir, const std::string& tag, const std::vector<std::string>& bases) {
  const int copy = dup(dir);
  if (copy < 0) return;
  DIR* listing = fdopendir(copy);
  if (!listing) {
    close(copy);
    return;
  }
  std::vector<std::string> prefixes{RecordName(tag) + "-"};
  for (const std::string& base : bases) prefixes.push_back(TemporaryPrefix(tag, base));
  std::vector<std::string> doomed;
  while (dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    for (const std::string& prefix : prefixes)
      if (name.starts_with(prefix)) doomed.emplace_back(name);
  }
  closedir(listing);
  for (const std::string& name : doomed) unlinkat(dir, name.c_str(), 0);
}

// The directories of the places, each once, in a fixed order, so that two savers never wait for
// each other the wrong way round.
std::vector<int> DistinctDirectories(const std::vector<Place*>& places) {
  std::vector<std::pair<std::pair<dev_t, ino_t>, int>> dirs;
  for (Place* p : places) {
    struct stat st {};
    if (fstat(p->dir.get(), &st) != 0) continue;
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    if (std::none_of(dirs.begin(), dirs.end(), [&](const auto& d) { return d.first == key; }))
      dirs.emplace_back(key, p->dir.get());
  }
  std::sort(dirs.begin(), dirs.end());
  std::vector<int> fds;
  for (const auto& d : dirs) fds.push_back(d.second);
  return fds;
}

void Recover(const std::string& tag, const std::vector<Place*>& places,
             const std::vector<int>& dirs) {
  for (int dir : dirs) FinishRecorded(dir, RecordName(tag));
  for (int dir : dirs) {
    std::vector<std::string> bases;
    struct stat here {};
    fstat(dir, &here);
    for (Place* p : places) {
      struct stat st {};
      if (fstat(p->dir.get(), &st) == 0 && st.st_dev == here.st_dev && st.st_ino == here.st_ino)
        bases.push_back(p->base);
    }
    RemoveLeftovers(dir, tag, bases);
  }
  for (Place* p : places) p->Refresh();
}

}  // namespace

bool TFileStamp::operator==(const TFileStamp& o) const {
  return device == o.device && inode == o.inode && size == o.size &&
         modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
}

EFOpenError OpenError(const std::string& fileName, int code) {
  return EFOpenError(Format(SFOpenErrorEx, {ExpandFileName(fileName), SysErrorMessage(code)}), code);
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
  Fd fd(open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) OpenFailure(fileName, errno);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) OpenFailure(fileName, errno);
  if (S_ISDIR(st.st_mode)) OpenFailure(fileName, EISDIR);
  // Anything but a plain file could block or never end.
  if (!S_ISREG(st.st_mode)) OpenFailure(fileName, EINVAL);
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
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

std::optional<TFileStamp> CurrentStamp(const std::string& fileName) {
  const std::string target = FollowLinks(fileName);
  struct stat st {};
  if (!target.empty() && stat(target.c_str(), &st) == 0) return StampOf(st);
  if (!target.empty() && errno == ENOENT) return std::nullopt;
  TFileStamp unknown;
  unknown.inode = static_cast<ino_t>(-1);
  return unknown;
}

struct TFileTransaction::Entry {
  Place place;
  TFileContent content;
  int replaceOrder = 0;
  Fd old;  // the file being replaced, read-only, locked for us alone
  bool inPlace = false;
  Fd temp;
  std::string tempName;
  TFileStamp written;

  ~Entry() {
    if (!tempName.empty()) unlinkat(place.dir.get(), tempName.c_str(), 0);
  }

  [[noreturn]] void Fail(int code) const { CreateFailure(place.name, code); }

  void CheckAndLock() {
    if (!place.exists) return;
    if (place.statError) Fail(place.statError);
    const struct stat& st = place.st;
    if (S_ISDIR(st.st_mode)) Fail(EISDIR);
    if (!S_ISREG(st.st_mode)) Fail(EINVAL);
    // Read-only means no write permission bit, also for root, whom no permission check stops.
    if ((st.st_mode & 0222) == 0) Fail(EACCES);
    if (faccessat(place.dir.get(), place.base.c_str(), W_OK, AT_EACCESS) != 0) Fail(errno);
    old.Reset(openat(place.dir.get(), place.base.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!old) Fail(errno);
    if (flock(old.get(), LOCK_EX | LOCK_NB) != 0) Fail(errno);
    if (fstat(old.get(), &place.st) != 0) Fail(errno);
    inPlace = place.st.st_nlink > 1 || !CanKeepOwner(place.st);
  }

  void CreateTemporary(const std::string& tag) {
    if (const int code = Injected(ReplaceStep::CreateTemporary)) Fail(code);
    // A copy to be written in place is ours alone; a file to take the old one's place starts
    // with its permission bits, or as any new file.
    const mode_t mode = !place.exists ? 0666 : inPlace ? 0600 : (place.st.st_mode & 0777);
    if (UnnamedFilesCanBeNamed()) {
      temp.Reset(openat(place.dir.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
      if (temp) return;
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno);
    }
    for (int attempt = 0; attempt < 100 && !temp; ++attempt) {
      const std::string name = TemporaryPrefix(tag, place.base) + RandomSuffix();
      temp.Reset(openat(place.dir.get(), name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode));
      if (temp) tempName = name;
      else if (errno != EEXIST) Fail(errno);
    }
    if (!temp) Fail(EEXIST);
  }

  void SetAttributes() {
    if (!place.exists || inPlace) return;
    if (const int code = Injected(ReplaceStep::SetAttributes)) Fail(code);
    const struct stat& st = place.st;
    // Owner and group first: a change of owner clears the set-id bits, which come next.
    if (fchown(temp.get(), geteuid() == 0 ? st.st_uid : static_cast<uid_t>(-1), st.st_gid) != 0)
      Fail(errno);
    if (const int code = CopyAttributes(old.get(), temp.get())) Fail(code);
    if (fchmod(temp.get(), st.st_mode & 07777) != 0) Fail(errno);
  }

  void Name(const std::string& tag) {
    if (!tempName.empty()) return;
    const std::string proc = "/proc/self/fd/" + std::to_string(temp.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = TemporaryPrefix(tag, place.base) + RandomSuffix();
      if (linkat(AT_FDCWD, proc.c_str(), place.dir.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        tempName = name;
        return;
      }
      if (errno != EEXIST) Fail(errno);
    }
    Fail(EEXIST);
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

  // The file takes its new contents; 0 or the error code.
  int Apply() {
    if (const int code = Injected(ReplaceStep::Rename)) return code;
    if (!inPlace) {
      if (renameat(place.dir.get(), tempName.c_str(), place.dir.get(), place.base.c_str()) != 0)
        return errno;
      tempName.clear();
      struct stat st {};
      if (fstat(temp.get(), &st) == 0) written = StampOf(st);
      return 0;
    }
    Fd to(openat(place.dir.get(), place.base.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!to) return errno;
    if (const int code = CopyInto(temp.get(), to.get())) return code;
    struct stat st {};
    if (fstat(to.get(), &st) == 0) written = StampOf(st);
    return 0;
  }
};

TFileTransaction::TFileTransaction(std::string tag, std::vector<std::string> fileNames)
    : tag_(std::move(tag)) {
  std::vector<Place*> places;
  for (const std::string& name : fileNames) {
    entries_.push_back(std::make_unique<Entry>());
    entries_.back()->place.Open(name);
    places.push_back(&entries_.back()->place);
  }
  directories_ = DistinctDirectories(places);
  for (int dir : directories_) {
    if (WaitForLock(dir, LOCK_EX)) continue;
    const int code = errno;
    for (Place* p : places)
      if (p->dir.get() == dir) CreateFailure(p->name, code);
  }
  Recover(tag_, places, directories_);
}

TFileTransaction::~TFileTransaction() = default;

std::optional<TFileStamp> TFileTransaction::Current(std::size_t file) const {
  const Place& place = entries_.at(file)->place;
  if (!place.exists) return std::nullopt;
  return StampOf(place.st);
}

bool TFileTransaction::IsPlainFile(std::size_t file) const {
  const Place& place = entries_.at(file)->place;
  return place.exists && !place.statError && S_ISREG(place.st.st_mode);
}

void TFileTransaction::Replace(std::size_t file, TFileContent content) {
  entries_.at(file)->content = std::move(content);
  entries_.at(file)->replaceOrder = ++replacements_;
}

TFileStamp TFileTransaction::Written(std::size_t file) const { return entries_.at(file)->written; }

void TFileTransaction::Commit() {
  IgnoreFileSizeSignal();
  std::vector<Entry*> work;
  for (auto& e : entries_)
    if (e->content) work.push_back(e.get());
  for (Entry* e : work) e->Prepare(tag_);

  // One file put in place by a rename needs no record: the rename is the change.
  const bool recorded = work.size() > 1 ||
                        std::any_of(work.begin(), work.end(), [](Entry* e) { return e->inPlace; });
  const int recordDir = work.empty() ? -1 : work.front()->place.dir.get();
  const std::string record = RecordName(tag_);
  if (recorded) {
    std::string text;
    for (Entry* e : work) {
      const std::string dir = e->place.absoluteDir + "/";
      text += e->inPlace ? "copy" : "rename";
      text += '\0' + dir + e->tempName + '\0' + dir + e->place.base + '\0';
    }
    const std::string name = record + "-" + RandomSuffix();
    Fd fd(openat(recordDir, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd) WriteFailure(errno);
    // The record must be on the disk before the first list is replaced: after a power cut, a
    // replaced list without its record would leave a row moved between the lists in neither.
    int code = Injected(ReplaceStep::Record);
    if (!code) code = WriteAt(fd.get(), text.data(), text.size(), 0);
    if (!code && fsync(fd.get()) != 0) code = errno;
    if (!code && renameat(recordDir, name.c_str(), recordDir, record.c_str()) != 0) code = errno;
    if (!code && fsync(recordDir) != 0 && errno != EINVAL) code = errno;
    if (code) {
      unlinkat(recordDir, name.c_str(), 0);
      unlinkat(recordDir, record.c_str(), 0);
      WriteFailure(code);
    }
    committed_ = true;
  }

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
    if (e->inPlace) {
      unlinkat(e->place.dir.get(), e->tempName.c_str(), 0);
      e->tempName.clear();
    }
  }
  committed_ = true;
  for (Entry* e : work) committed.push_back(ExpandFileName(e->place.name));
  // Its removal becomes durable with the directory syncs below; should it not, the next start
  // finds the lists already in the recorded state and the roll forward changes nothing.
  if (recorded) unlinkat(recordDir, record.c_str(), 0);

  if (const int code = Injected(ReplaceStep::SyncDirectory)) WriteFailure(code);
  for (int dir : directories_)
    if (fsync(dir) != 0 && errno != EINVAL) WriteFailure(errno);
  // A replaced file is freed when its last descriptor closes: for a large one, milliseconds of
  // the file system's work, which a second thread does while the program goes on (or ends).
  for (Entry* e : work) {
    if (e->inPlace || !e->old || e->place.st.st_size < static_cast<off_t>(kLargeFile)) continue;
    const int fd = e->old.Release();
    Detached([fd] { close(fd); });
  }
}

void RecoverFiles(const std::string& tag, const std::vector<std::string>& fileNames) {
  std::vector<std::unique_ptr<Place>> owned;
  std::vector<Place*> places;
  for (const std::string& name : fileNames) {
    auto place = std::make_unique<Place>();
    try {
      place->Open(name);
    } catch (const Exception&) {
      continue;  // nothing there to look after
    }
    places.push_back(place.get());
    owned.push_back(std::move(place));
  }
  const std::vector<int> dirs = DistinctDirectories(places);
  // A save of another copy that does not end in time is left to end on its own.
  for (int dir : dirs)
    if (!WaitForLock(dir, LOCK_EX)) return;
  Recover(tag, places, dirs);
}

const std::vector<std::string>& CommittedFiles() { return committed; }
void ForgetCommittedFiles() { committed.clear(); }

void SetReplaceFaultForTesting(std::function<int(ReplaceStep)> fault) {
  Fault() = std::move(fault);
}

void SetShortReadsForTesting(std::size_t bytes) { shortReads = bytes; }
