#pragma once

#include <sys/stat.h>
#include <chrono>
#include <string>

// Copies of a program saving in one folder take turns by a lock that is a file in the folder
// itself, so that it holds whichever way the folder is reached: two mounts of it, a FUSE view of
// it, a network file system. (A lock on the directory's inode is not passed on by every file
// system between two such views.)
//
// The lock file names its holder: its host, boot, process namespace, process and the process's
// start time. A lock whose holder is known to be gone (killed in its save) is taken over at once;
// one whose holder cannot be asked (another host, another namespace, a file cut short) once it
// has been left untouched for a while. Only one waiter at a time takes a dead holder's lock away,
// under a second lock file, and only after looking again at what it takes away.
class TFolderLock {
 public:
  // Waits up to `patience` for the lock of `tag` in the open directory. Held() tells whether it
  // was had; if not, Error() is the reason: EAGAIN (EWOULDBLOCK) when another holder kept it
  // all along, or the system's error when the lock cannot be made at all (a folder that cannot
  // be written), and Name() the file in the way.
  TFolderLock(int directory, std::string tag, std::chrono::milliseconds patience);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  bool Held() const { return fd_ >= 0; }
  int Error() const { return error_; }
  const std::string& Name() const { return name_; }
  // Whether the lock file in the folder is still the one this lock made: a holder that was
  // stopped for long may have lost it to a waiter that took it for dead.
  bool StillHeld() const;
  // Marks the lock as held now: a save of a very large file lasts longer than the time after
  // which a holder that cannot be asked counts as gone.
  void Refresh() const;

 private:
  bool TryCreate();
  bool BreakIfStale(const struct stat& seen);

  int directory_;
  std::string tag_;
  std::string name_;
  int fd_ = -1;
  int error_ = 0;
  struct stat held_ {};
};

namespace folderlock {
// What the lock file says of this process.
std::string Holder();
// Whether a lock file's text names a process that is known to be gone ("dead"), alive, or one
// that cannot be asked ("unknown").
enum class Verdict { Alive, Dead, Unknown };
Verdict Judge(const std::string& text);
}  // namespace folderlock
