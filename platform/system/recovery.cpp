#include "recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>

#include "ownfiles.h"
#include "paths.h"
#include "syserror.h"

namespace fileio {

namespace {

using ownfiles::TRecord;
using ownfiles::TRecordEntry;

// Whether a new version of `file` can be this user's: made by the user, or by root, who gives it
// the owner of the file it replaces before it takes that file's place.
bool OwnNewVersion(const Folder& folder, const struct stat& st, const std::string& file) {
  if (st.st_uid == geteuid()) return true;
  struct stat replaced {};
  return geteuid() == 0 &&
         fstatat(folder.fd.get(), file.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(replaced.st_mode) && replaced.st_uid == st.st_uid;
}

// A record's file, if it is one that this user's save wrote: a plain file of the user's, with no
// other name, no larger than a record can be. Its bytes, or nullopt (said why, once).
std::optional<std::string> ReadRecord(const Folder& folder, const std::string& tag,
                                      const std::string& name, std::size_t files) {
  const auto leave = [&](const std::string& why) -> std::optional<std::string> {
    ReportLeftAlone(folder, tag, name, why);
    return std::nullopt;
  };
  // Not following a link, and not waiting on a pipe's writer.
  Fd fd(openat(folder.fd.get(), name.c_str(),
               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::nullopt;
    return leave(errno == ELOOP ? "it is a link" : SysErrorMessage(errno));
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return leave(SysErrorMessage(errno));
  if (!S_ISREG(st.st_mode)) return leave("it is not a plain file");
  if (st.st_uid != geteuid()) return leave("it belongs to another user");
  if (st.st_nlink != 1) return leave("it has other names");
  const std::size_t limit = ownfiles::MaxRecordSize(files);
  if (st.st_size > static_cast<off_t>(limit)) return leave("larger than a record can be");
  std::string bytes(limit + 1, '\0');
  std::size_t size = 0;
  while (size < bytes.size()) {
    const ssize_t n =
        pread(fd.get(), bytes.data() + size, bytes.size() - size, static_cast<off_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return leave(SysErrorMessage(errno));
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  if (size > limit) return leave("larger than a record can be");
  bytes.resize(size);
  return bytes;
}

// One file's part of a record, checked against what is in the folder now.
struct Step {
  const TRecordEntry* entry = nullptr;
  bool done = false;  // its new version is gone: it took its place before the end came
  Fd temporary;
  Fd file;  // Copy, CopyThrough: what the bytes go into
};

// Whether the folder holds exactly what the record's save left: nullopt, or why not.
std::optional<std::string> Check(const Folder& folder, const TRecordEntry& e, Step& step) {
  const int dir = folder.fd.get();
  struct stat st {};
  if (fstatat(dir, e.temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return e.temporary + ": " + SysErrorMessage(errno);
    step.done = true;
    return std::nullopt;
  }
  const auto mismatch = [&](const std::string& what) { return e.temporary + " " + what; };
  if (!S_ISREG(st.st_mode)) return mismatch("is not a plain file");
  if (!OwnNewVersion(folder, st, e.file)) return mismatch("belongs to another user");
  if (st.st_nlink != 1) return mismatch("has other names");
  if (st.st_ino != e.temporaryInode || st.st_size != e.temporarySize ||
      st.st_ctim.tv_sec != e.temporaryChangedSec || st.st_ctim.tv_nsec != e.temporaryChangedNsec)
    return mismatch("is not the file the record was made with");
  step.temporary.Reset(
      openat(dir, e.temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  if (!step.temporary || fstat(step.temporary.get(), &opened) != 0 || !SameFile(opened, st))
    return mismatch("changed while it was looked at");

  struct stat file {};
  const bool there = fstatat(dir, e.file.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0;
  if (!there && errno != ENOENT) return e.file + ": " + SysErrorMessage(errno);
  const auto changed = [&] { return e.file + " is not the file the record was made for"; };
  switch (e.kind) {
    case TRecordEntry::Kind::Rename:
      // The file it replaces: still the old one as it was (an edit since would be lost), or
      // still none.
      if (e.fileInode == 0
              ? there
              : !there || S_ISLNK(file.st_mode) || file.st_ino != e.fileInode ||
                    file.st_size != e.fileSize || file.st_mtim.tv_sec != e.fileModifiedSec ||
                    file.st_mtim.tv_nsec != e.fileModifiedNsec)
        return changed();
      return std::nullopt;
    case TRecordEntry::Kind::Copy:
      if (!there || !S_ISREG(file.st_mode)) return changed();
      break;
    case TRecordEntry::Kind::CopyThrough:
      if (!there || !S_ISLNK(file.st_mode) || file.st_uid != geteuid()) return changed();
      break;
  }
  // Only the very file the record was made for is opened for writing, and nothing but a plain
  // file is opened at all.
  struct stat target {};
  const bool follow = e.kind == TRecordEntry::Kind::CopyThrough;
  step.file.Reset(OpenPlain(folder, e.file, follow, O_RDONLY, &target));
  if (!step.file || target.st_ino != e.fileInode || target.st_dev != e.fileDevice) return changed();
  Fd writable(ReopenForWriting(step.file.get()));
  if (!writable && errno == ENOENT)  // no /proc
    writable.Reset(OpenPlain(folder, e.file, follow, O_WRONLY, &target));
  if (!writable || fstat(writable.get(), &target) != 0 || target.st_ino != e.fileInode ||
      target.st_dev != e.fileDevice)
    return changed();
  step.file.Reset(writable.Release());
  return std::nullopt;
}

// Carries out a record whose files all check out; when a step fails, the record stays for the
// next start to finish.
void Finish(const Folder& folder, const std::string& tag, const std::string& name,
            const TRecord& record) {
  std::vector<Step> steps(record.entries.size());
  for (std::size_t i = 0; i < steps.size(); ++i) steps[i].entry = &record.entries[i];
  for (Step& step : steps) {
    if (const auto why = Check(folder, *step.entry, step)) {
      ReportLeftAlone(folder, tag, name, *why);
      return;
    }
  }
  const int dir = folder.fd.get();
  for (Step& step : steps) {
    if (step.done) continue;
    const TRecordEntry& e = *step.entry;
    int code = 0;
    if (e.kind == TRecordEntry::Kind::Rename) {
      if (renameat(dir, e.temporary.c_str(), dir, e.file.c_str()) != 0) code = errno;
    } else {
      code = CopyInto(step.temporary.get(), step.file.get());
      if (!code && unlinkat(dir, e.temporary.c_str(), 0) != 0) code = errno;
    }
    if (code) {
      ReportLeftAlone(folder, tag, name, "it could not be finished: " + SysErrorMessage(code));
      return;
    }
  }
  fsync(dir);
  unlinkat(dir, name.c_str(), 0);
  fsync(dir);
}

// Removes what killed saves left: the program's own files of this user's, named exactly in its
// pattern, each a plain file with one name. Files of that pattern that are not are left alone.
void RemoveLeftovers(const Folder& folder, const std::string& tag,
                     const std::vector<std::string>& files) {
  const int copy = dup(folder.fd.get());
  if (copy < 0) return;
  DIR* listing = fdopendir(copy);
  if (!listing) {
    close(copy);
    return;
  }
  rewinddir(listing);
  // Each name, with the file it would be a new version of (none for a record).
  std::vector<std::pair<std::string, std::string>> names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (ownfiles::IsRecordDraft(name, tag)) names.emplace_back(name, "");
    for (const std::string& file : files)
      if (ownfiles::IsTemporaryOf(name, tag, file)) names.emplace_back(name, file);
  }
  closedir(listing);
  for (const auto& [name, file] : names) {
    struct stat st {};
    if (fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool own = file.empty() ? st.st_uid == geteuid() : OwnNewVersion(folder, st, file);
    if (!S_ISREG(st.st_mode))
      ReportLeftAlone(folder, tag, name, "it is not a plain file");
    else if (!own)
      ReportLeftAlone(folder, tag, name, "it belongs to another user");
    else if (st.st_nlink != 1)
      ReportLeftAlone(folder, tag, name, "it has other names");
    else
      unlinkat(folder.fd.get(), name.c_str(), 0);
  }
}

}  // namespace

void ReportLeftAlone(const Folder& folder, const std::string& tag, const std::string& name,
                     const std::string& why) {
  static std::set<std::string> said;
  // The folder's path as the user reached it, when it is the current one; else the name alone.
  std::string path = name;
  struct stat here {};
  if (stat(".", &here) == 0 && SameFile(here, folder.st)) path = ExpandFileName(name);
  if (!said.insert(path + "\n" + why).second) return;
  std::fprintf(stderr, "%s: left alone: %s (%s)\n", tag.c_str(), path.c_str(), why.c_str());
}

void RecoverFolder(const Folder& folder, const std::string& tag,
                   const std::vector<std::string>& files) {
  const std::string name = ownfiles::Record(tag);
  struct stat st {};
  const bool there = fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (const auto bytes = there ? ReadRecord(folder, tag, name, files.size()) : std::nullopt) {
    std::string why;
    if (const auto record = ownfiles::DecodeRecord(*bytes, tag, files, &why))
      Finish(folder, tag, name, *record);
    else
      ReportLeftAlone(folder, tag, name, why);
  }
  // While a record is there that was not carried out, what it may need stays too: nothing is
  // removed as left over.
  if (fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
    return;
  RemoveLeftovers(folder, tag, files);
}

}  // namespace fileio
