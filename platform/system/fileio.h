#pragma once

// What the reading, the saving and the recovery of files share: an owned descriptor, checked
// writes and copies, the folder of the files, and the test hook for failing a step.

#include <sys/stat.h>
#include <sys/types.h>
#include <string>
#include <utility>

#include "files.h"

namespace fileio {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset(int fd = -1);
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// 0 when the step may run; else the error code the test hook makes it fail with.
int Injected(ReplaceStep step);

// Writes all the bytes at the offset; 0 or the error code.
int WriteAt(int fd, const char* data, std::size_t size, off_t at);
// Copies [offset, offset + length) of one file to `at` of another; holes stay holes. 0 or the
// error code of the write (a failed read is -1).
int CopyRange(int from, off_t offset, int to, off_t at, off_t length);
// Puts the bytes of one file into another, which keeps its inode, owner and links, and syncs it;
// 0 or the error code.
int CopyInto(int from, int to);

std::string DirName(const std::string& path);
std::string BaseName(const std::string& path);

// The folder a file name lies in, opened once: what is done there is done by plain names
// relative to it, so that nothing found inside can lead elsewhere.
struct Folder {
  Fd fd;
  struct stat st {};
  // Opens the folder of a file name; the system's error code, or 0.
  int Open(const std::string& fileName);
  // Whether a link in it is followed: always where only its owner can write in it, else only a
  // link of the user's or of the folder's owner (nobody else could have planted those).
  bool TrustsLink(const struct stat& link) const;
};

// What a name in the folder stands for now: the file, through a link that is followed.
struct Lookup {
  bool exists = false;  // a file is there (through the link)
  bool link = false;
  int error = 0;      // something is there that cannot be looked at, or a link not followed
  struct stat st {};  // the file
  struct stat linkSt {};
};
Lookup LookUp(const Folder& folder, const std::string& base);

// Opens a plain file by its name in the folder, following a link only when told to, and never
// opens anything else on the way (a device, a pipe): the name is looked at through a path-only
// descriptor, and that very file is opened. -1 with errno otherwise: ELOOP for a link not to be
// followed, EISDIR for a directory, EINVAL for anything else that is not a plain file.
int OpenPlain(const Folder& folder, const std::string& base, bool followLink, int flags,
              struct stat* st);
// Opens again, for writing, the file an open descriptor stands for; -1 with errno.
int ReopenForWriting(int fd);

bool SameFile(const struct stat& a, const struct stat& b);
TFileStamp StampOf(const struct stat& st);

}  // namespace fileio
