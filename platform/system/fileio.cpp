#include "fileio.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <memory>

namespace fileio {

namespace {
constexpr std::size_t kCopyBuffer = 1 << 20;
}  // namespace

void Fd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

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

namespace {

// Where the source has a hole, the file written into gets one too (or zeros, where its file
// system cannot make holes): the copy of the data alone would leave the old bytes there.
int ClearHoles(int from, int to, off_t size) {
  for (off_t at = 0; at < size;) {
    off_t hole = lseek(from, at, SEEK_HOLE);
    if (hole < 0) return errno == ENXIO ? 0 : errno;
    if (hole >= size) return 0;
    off_t data = lseek(from, hole, SEEK_DATA);
    if (data < 0 || data > size) data = size;  // a hole to the end
    if (fallocate(to, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, hole, data - hole) != 0) {
      if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
      static const char zeros[1 << 16] = {};
      for (off_t z = hole; z < data;) {
        const auto n = static_cast<std::size_t>(std::min<off_t>(data - z, sizeof zeros));
        if (const int code = WriteAt(to, zeros, n, z)) return code;
        z += static_cast<off_t>(n);
      }
    }
    at = data;
  }
  return 0;
}

}  // namespace

int CopyInto(int from, int to) {
  struct stat st {};
  if (fstat(from, &st) != 0) return errno;
  const int code = CopyRange(from, 0, to, 0, st.st_size);
  if (code != 0) return code < 0 ? EIO : code;
  if (const int holes = ClearHoles(from, to, st.st_size)) return holes;
  if (ftruncate(to, st.st_size) != 0) return errno;
  return fsync(to) == 0 ? 0 : errno;
}

std::string DirName(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Folder::Open(const std::string& fileName) {
  fd.Reset(open(DirName(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno;
  if (fstat(fd.get(), &st) != 0) return errno;
  return 0;
}

bool Folder::TrustsLink(const struct stat& link) const {
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  return link.st_uid == geteuid() || link.st_uid == st.st_uid;
}

Lookup LookUp(const Folder& folder, const std::string& base) {
  Lookup found;
  if (fstatat(folder.fd.get(), base.c_str(), &found.st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) found.error = errno, found.exists = true;
    return found;
  }
  found.exists = true;
  if (!S_ISLNK(found.st.st_mode)) return found;
  found.link = true;
  found.linkSt = found.st;
  found.st = {};
  if (!folder.TrustsLink(found.linkSt)) {
    found.error = EACCES;
    return found;
  }
  if (fstatat(folder.fd.get(), base.c_str(), &found.st, 0) != 0) {
    // A link to a file not there (yet): the file is written where it leads.
    if (errno == ENOENT)
      found.exists = false;
    else
      found.error = errno;
  }
  return found;
}

namespace {
// Opens the file a descriptor stands for through /proc; -1 with errno ENOENT without /proc.
int OpenThrough(int fd, int flags) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return open(proc.c_str(), flags | O_CLOEXEC | O_NOCTTY);
}
}  // namespace

int OpenPlain(const Folder& folder, const std::string& base, bool followLink, int flags,
              struct stat* st) {
  Fd path(
      openat(folder.fd.get(), base.c_str(), O_PATH | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
  if (!path || fstat(path.get(), st) != 0) return -1;
  if (!S_ISREG(st->st_mode)) {
    errno = S_ISLNK(st->st_mode) ? ELOOP : S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  int fd = OpenThrough(path.get(), flags);
  if (fd >= 0 || errno != ENOENT) return fd;
  // Without /proc: by the name again, not waiting on what may have taken its place, and only
  // when it is still the same file.
  fd = openat(folder.fd.get(), base.c_str(),
              flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
  struct stat now {};
  if (fd >= 0 && (fstat(fd, &now) != 0 || !SameFile(now, *st))) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int ReopenForWriting(int fd) {
  return OpenThrough(fd, O_WRONLY);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

TFileStamp StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

}  // namespace fileio
