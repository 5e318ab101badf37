#include "folderlock.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include "ownfiles.h"

namespace {

// A lock file with no holder named in it is taken for abandoned after this: its holder writes
// its name right after making it, and died in between. One whose holder cannot be asked, after
// the longer time, which no save lasts.
constexpr auto kUnnamedHolderAge = std::chrono::seconds(2);
constexpr auto kUnknownHolderAge = std::chrono::seconds(120);
constexpr std::size_t kMaxLockText = 1024;
constexpr char kFormat[] = "lock 1";

std::string ReadSmallFile(const char* path) {
  std::string text;
  FILE* file = std::fopen(path, "re");
  if (!file) return text;
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) {
    text.append(buffer, n);
    if (text.size() > 4096) break;
  }
  std::fclose(file);
  return text;
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(separator, at);
    parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return parts;
    at = end + 1;
  }
}

std::string BootId() {
  return FirstLine(ReadSmallFile("/proc/sys/kernel/random/boot_id"));
}

std::string PidNamespace() {
  char link[64] = {};
  const ssize_t n = readlink("/proc/self/ns/pid", link, sizeof link - 1);
  return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
}

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// A process's state letter and start time (in clock ticks since boot), from /proc; nullopt when
// /proc cannot tell.
struct ProcessStat {
  char state;
  std::string start;
};
std::optional<ProcessStat> StatOf(pid_t pid) {
  const std::string text = ReadSmallFile(("/proc/" + std::to_string(pid) + "/stat").c_str());
  // The name in parentheses may hold anything; the fields after its last ')' are plain, one
  // blank apart: the state is field 3, the start time field 22.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 > text.size()) return std::nullopt;
  const std::vector<std::string> fields = Split(text.substr(close + 2), ' ');
  if (fields.size() < 20 || fields[0].size() != 1) return std::nullopt;
  return ProcessStat{fields[0][0], fields[19]};
}

struct HolderText {
  std::string host, machine, boot, space;
  pid_t pid = 0;
  std::string start;
};

std::optional<HolderText> Parse(const std::string& text) {
  std::vector<std::string> lines = Split(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();  // after the last line's end
  if (lines.size() != 7 || lines[0] != kFormat) return std::nullopt;
  HolderText holder{lines[1], lines[2], lines[3], lines[4], 0, lines[6]};
  char* end = nullptr;
  errno = 0;
  const long pid = std::strtol(lines[5].c_str(), &end, 10);
  if (errno || end == lines[5].c_str() || *end || pid <= 0 || pid > INT32_MAX) return std::nullopt;
  holder.pid = static_cast<pid_t>(pid);
  return holder;
}

// What tells this installation from another of the same host name (a network folder shared by
// two machines both called "debian"); empty where it has none.
std::string MachineId() {
  return FirstLine(ReadSmallFile("/etc/machine-id"));
}

std::string OwnStart() {
  const auto stat = StatOf(getpid());
  return stat ? stat->start : std::string();
}

}  // namespace

namespace folderlock {

std::string Holder() {
  return std::string(kFormat) + "\n" + HostName() + "\n" + MachineId() + "\n" + BootId() + "\n" +
         PidNamespace() + "\n" + std::to_string(getpid()) + "\n" + OwnStart() + "\n";
}

Verdict Judge(const std::string& text) {
  const auto holder = Parse(text);
  if (!holder) return Verdict::Unknown;
  // Another machine cannot be asked (one of the same host name is told by its machine id); this
  // one, started again since, holds nothing any more. A boot's id is never another machine's.
  const std::string machine = MachineId(), boot = BootId();
  if (holder->host != HostName() || holder->machine != machine) return Verdict::Unknown;
  if (!holder->boot.empty() && !boot.empty() && holder->boot != boot)
    return machine.empty() ? Verdict::Unknown : Verdict::Dead;
  if (holder->boot != boot || holder->space != PidNamespace()) return Verdict::Unknown;
  // The same machine and process namespace: the process can be asked.
  if (kill(holder->pid, 0) != 0 && errno == ESRCH) return Verdict::Dead;
  if (const auto stat = StatOf(holder->pid)) {
    // A zombie ended its save; a process that started at another time is another process.
    if (stat->state == 'Z' || stat->state == 'X') return Verdict::Dead;
    if (!holder->start.empty() && stat->start != holder->start) return Verdict::Dead;
  }
  return Verdict::Alive;
}

}  // namespace folderlock

namespace {

// What a lock file in the folder says, and whether it can be read at all as one.
struct Seen {
  bool regular = false;
  std::string text;
};

Seen Look(int directory, const std::string& name, const struct stat& st) {
  Seen seen;
  if (!S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMaxLockText)) return seen;
  const int fd = openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return seen;
  struct stat now {};
  if (fstat(fd, &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev) {
    seen.regular = true;
    char buffer[kMaxLockText];
    const ssize_t n = pread(fd, buffer, sizeof buffer, 0);
    if (n > 0) seen.text.assign(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return seen;
}

bool OlderThan(const struct stat& st, std::chrono::seconds age) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto since = std::chrono::seconds(now.tv_sec - st.st_mtim.tv_sec) +
                     std::chrono::nanoseconds(now.tv_nsec - st.st_mtim.tv_nsec);
  return since > age;
}

// Whether a lock file (or a breaker) is abandoned: its holder gone, or silent for too long.
bool Abandoned(int directory, const std::string& name, const struct stat& st) {
  const Seen seen = Look(directory, name, st);
  if (!seen.regular) return false;  // not a lock of ours: never taken away
  switch (folderlock::Judge(seen.text)) {
    case folderlock::Verdict::Dead:
      return true;
    case folderlock::Verdict::Alive:
      return false;
    case folderlock::Verdict::Unknown:
      break;
  }
  const bool named = seen.text.starts_with(kFormat) && seen.text.ends_with("\n");
  return OlderThan(st, named ? kUnknownHolderAge : kUnnamedHolderAge);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

TFolderLock::TFolderLock(int directory, std::string tag, std::chrono::milliseconds patience)
    : directory_(directory), tag_(std::move(tag)), name_(ownfiles::Lock(tag_)) {
  const auto end = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (TryCreate()) return;
    if (errno != EEXIST) {
      error_ = errno;
      return;
    }
    struct stat seen {};
    if (fstatat(directory_, name_.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // let go meanwhile
      error_ = errno;
      return;
    }
    if (!S_ISREG(seen.st_mode)) {
      // Something else took the lock's name: it is never removed, and nobody can save here.
      error_ = EEXIST;
      return;
    }
    if (Abandoned(directory_, name_, seen) && BreakIfStale(seen)) continue;
    if (std::chrono::steady_clock::now() >= end) {
      error_ = EWOULDBLOCK;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TFolderLock::~TFolderLock() {
  if (fd_ < 0) return;
  if (StillHeld()) unlinkat(directory_, name_.c_str(), 0);
  close(fd_);
}

bool TFolderLock::TryCreate() {
  const int fd =
      openat(directory_, name_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string text = folderlock::Holder();
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      fstat(fd, &held_) != 0) {
    const int code = errno ? errno : ENOSPC;
    unlinkat(directory_, name_.c_str(), 0);
    close(fd);
    errno = code;
    return false;
  }
  fd_ = fd;
  return true;
}

bool TFolderLock::StillHeld() const {
  struct stat now {};
  return fd_ >= 0 && fstatat(directory_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(now, held_);
}

void TFolderLock::Refresh() const {
  if (fd_ >= 0) futimens(fd_, nullptr);
}

bool TFolderLock::BreakIfStale(const struct stat& seen) {
  const std::string breaker = ownfiles::LockBreaker(tag_);
  const int fd = openat(directory_, breaker.c_str(),
                        O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    // Another waiter is taking it away; or died doing so, and then its breaker goes too.
    struct stat other {};
    if (errno == EEXIST && fstatat(directory_, breaker.c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(other.st_mode) && Abandoned(directory_, breaker, other)) {
      struct stat again {};
      if (fstatat(directory_, breaker.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 &&
          SameFile(again, other))
        unlinkat(directory_, breaker.c_str(), 0);
    }
    return false;
  }
  const std::string text = folderlock::Holder();
  struct stat mine {};
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       fstat(fd, &mine) == 0;
  close(fd);
  bool broken = false;
  // Under the breaker nobody else takes a lock away: if the name still leads to the lock seen,
  // and it is still abandoned when looked at again, it is that lock.
  struct stat now {};
  if (written && fstatat(directory_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(now, seen) && now.st_mtim.tv_sec == seen.st_mtim.tv_sec &&
      now.st_mtim.tv_nsec == seen.st_mtim.tv_nsec && Abandoned(directory_, name_, now))
    broken = unlinkat(directory_, name_.c_str(), 0) == 0;
  struct stat after {};
  if (fstatat(directory_, breaker.c_str(), &after, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(after, mine))
    unlinkat(directory_, breaker.c_str(), 0);
  return broken;
}
