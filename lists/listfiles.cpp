#include "listfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <unordered_map>

#include "platform/system/files.h"
#include "platform/system/sysutils.h"

namespace {

// What a list knows of its file.
struct ListFileState {
  enum class Source {
    Absent,  // there was none
    Unread,  // there was one that could not be read
    Read,    // as read or written last, below
  };
  Source source = Source::Absent;
  TFileStamp stamp;
  std::uint64_t held = 0;  // the bytes of it that the rows stand for; the rest is kept as it is
};

// A list never loaded has no state: whatever file is there gets its rows.
const ListFileState* StateOf(TStrings& list) { return std::any_cast<ListFileState>(&list.OwnerData()); }

// The list's rows [from, to) as the file holds them.
void WriteRows(TFileWriter& writer, const TStrings& list, int from, int to) {
  list.ForEachWrittenRun(from, to, [&](std::string_view bytes) { writer.Write(bytes); });
}

std::uint64_t RowBytes(const TStrings& list, int from, int to) {
  std::uint64_t bytes = 0;
  list.ForEachRow(from, to, [&](std::string_view row) { bytes += row.size() + kLineBreak.size(); });
  return bytes;
}

// A file read into a list of its own: its rows, and where the bytes they stand for end.
struct FileRows {
  TStrings rows;
  TFileStamp stamp;
  std::uint64_t held = 0;
};

std::unique_ptr<FileRows> ReadRows(const std::string& fileName, int maxCount) {
  auto file = std::make_unique<FileRows>();
  TFileText text = ReadFileText(fileName, ListFileLimit(), TStrings::kMaxText - 1);
  file->stamp = text.stamp;
  file->rows.SetMaxCount(maxCount);
  try {
    file->rows.SetText(std::move(text.bytes), text.size);
  } catch (const EStringListError&) {
    // A full list holds what it took; the rest of the file is kept as it is.
  } catch (const std::bad_alloc&) {
    throw OpenError(fileName, ENOMEM);
  }
  file->held = file->rows.TextEnd();
  return file;
}

// The rows of the file that the list removed since its base: for each removed row the occurrence
// of the same bytes nearest to where it stood (of two as near, the later: lines put before a row
// move it down, lines put after it do not), each taken once. Ascending.
std::vector<int> RowsRemovedFrom(const TStrings& file, const std::vector<TStrings::TRemovedRow>& removed) {
  if (removed.empty()) return {};
  std::unordered_map<std::uint64_t, std::vector<int>> where;
  std::vector<std::size_t> sizes;
  for (const auto& r : removed) {
    where.try_emplace(r.hash);
    sizes.push_back(r.size);
  }
  std::sort(sizes.begin(), sizes.end());
  int index = 0;
  file.ForEachRow(0, file.Count(), [&](std::string_view row) {
    if (std::binary_search(sizes.begin(), sizes.end(), row.size())) {
      auto it = where.find(TStrings::HashRow(row));
      if (it != where.end()) it->second.push_back(index);
    }
    ++index;
  });
  std::vector<int> taken;
  for (const auto& r : removed) {
    std::vector<int>& candidates = where[r.hash];
    auto best = candidates.end();
    for (auto it = candidates.begin(); it != candidates.end(); ++it) {
      if (file.Get(*it).size() != r.size) continue;
      const auto distance = [&](int i) {
        return i > static_cast<long>(r.place) ? i - static_cast<long>(r.place) : static_cast<long>(r.place) - i;
      };
      if (best == candidates.end() || distance(*it) <= distance(*best)) best = it;
    }
    if (best == candidates.end()) continue;  // the other writer removed it too
    taken.push_back(*best);
    candidates.erase(best);
  }
  std::sort(taken.begin(), taken.end());
  return taken;
}

// How one list is saved, and what it holds afterwards.
struct Plan {
  enum class Kind {
    Leave,     // the file stays as it is, and so does the list
    Write,     // the file gets the list's rows
    KeepTail,  // the rows of the base, the file's bytes after them, the rows added since
    Merge,     // the file as it is now, less what was removed here, then the rows added here
    TakeOver,  // the file stays as another program left it; the list takes it
  };
  Kind kind = Kind::Leave;
  std::unique_ptr<FileRows> file;  // Merge, TakeOver: the file as it is now
  std::vector<int> removed;        // Merge: rows of the file to leave out
};

Plan PlanSave(TStrings& list, const std::string& fileName, const TFileTransaction& transaction,
              std::size_t i) {
  Plan plan;
  const ListFileState* state = StateOf(list);
  const bool changed = list.ChangedSinceBase();
  const std::optional<TFileStamp> now = transaction.Current(i);
  if (!state || !now || !transaction.IsPlainFile(i)) {
    // No file to keep anything of: never loaded, not there (any more), or something else in its
    // place, which the save then names.
    plan.kind = Plan::Kind::Write;
  } else if (state->source == ListFileState::Source::Read && *now == state->stamp) {
    if (state->held == static_cast<std::uint64_t>(state->stamp.size))
      plan.kind = Plan::Kind::Write;
    else
      plan.kind = changed ? Plan::Kind::KeepTail : Plan::Kind::Leave;
  } else if (!changed) {
    // Another program's file, with nothing of ours to add: the list shows it, if it can be read.
    try {
      plan.file = ReadRows(fileName, list.MaxCount());
      plan.kind = Plan::Kind::TakeOver;
    } catch (const EStreamError&) {
      plan.kind = Plan::Kind::Leave;
    }
  } else {
    plan.file = ReadRows(fileName, list.MaxCount());
    plan.removed = RowsRemovedFrom(plan.file->rows, list.Removed());
    plan.kind = Plan::Kind::Merge;
  }
  return plan;
}

TFileContent ContentOf(const Plan& plan, const TStrings& list, const ListFileState* state) {
  switch (plan.kind) {
    case Plan::Kind::Write:
      return [&list](TFileWriter& w) { WriteRows(w, list, 0, list.Count()); };
    case Plan::Kind::KeepTail:
      return [&list, state](TFileWriter& w) {
        // With no row of it removed, the file stays byte for byte and the new rows follow.
        const std::uint64_t from = list.Removed().empty() ? 0 : state->held;
        if (from > 0) WriteRows(w, list, 0, list.BaseCount());
        w.CopyOld(from, static_cast<std::uint64_t>(state->stamp.size) - from);
        WriteRows(w, list, list.BaseCount(), list.Count());
      };
    case Plan::Kind::Merge:
      return [&plan, &list](TFileWriter& w) {
        const TStrings& rows = plan.file->rows;
        const auto size = static_cast<std::uint64_t>(plan.file->stamp.size);
        const bool tail = plan.file->held < size;
        if (tail && plan.removed.empty()) {
          w.CopyOld(0, size);
        } else {
          int from = 0;
          for (int skip : plan.removed) {
            WriteRows(w, rows, from, skip);
            from = skip + 1;
          }
          WriteRows(w, rows, from, rows.Count());
          w.CopyOld(plan.file->held, size - plan.file->held);
        }
        WriteRows(w, list, list.BaseCount(), list.Count());
      };
    case Plan::Kind::Leave:
    case Plan::Kind::TakeOver:
      break;
  }
  return {};
}

// The list holds what its file now shows, and starts from it.
void Settle(Plan& plan, TStrings& list, const TFileTransaction& transaction, std::size_t i) {
  ListFileState state;
  state.source = ListFileState::Source::Read;
  switch (plan.kind) {
    case Plan::Kind::Leave:
      return;
    case Plan::Kind::Write:
      state.stamp = transaction.Written(i);
      state.held = static_cast<std::uint64_t>(state.stamp.size);
      break;
    case Plan::Kind::KeepTail: {
      // The rows added went after the bytes the list does not show: a reader no longer sees them.
      const bool rewritten = !list.Removed().empty();
      TStringsUpdate update(list);
      while (list.Count() > list.BaseCount()) list.Delete(list.Count() - 1);
      state.held = rewritten ? RowBytes(list, 0, list.Count()) : StateOf(list)->held;
      state.stamp = transaction.Written(i);
      break;
    }
    case Plan::Kind::Merge: {
      TStrings& rows = plan.file->rows;
      const bool tail = plan.file->held < static_cast<std::uint64_t>(plan.file->stamp.size);
      state.held = tail && plan.removed.empty() ? plan.file->held : 0;
      rows.DeleteRows(plan.removed);
      if (!state.held) state.held = RowBytes(rows, 0, rows.Count());
      if (!tail) {
        rows.SetMaxCount(list.MaxCount());
        list.ForEachRow(list.BaseCount(), list.Count(), [&](std::string_view row) { rows.Add(row); });
        state.held = RowBytes(rows, 0, rows.Count());
      }
      state.stamp = transaction.Written(i);
      list.TakeRows(rows);
      break;
    }
    case Plan::Kind::TakeOver:
      state.stamp = plan.file->stamp;
      state.held = plan.file->held;
      list.TakeRows(plan.file->rows);
      break;
  }
  list.MarkBase();
  list.OwnerData() = state;
}

}  // namespace

std::size_t ListFileLimit() { return std::min(AvailableMemory() / 2, TStrings::kMaxText - 1); }

void LoadListFile(const std::string& fileName, TStrings& list) {
  TFileText text;
  try {
    text = ReadFileText(fileName, ListFileLimit(), TStrings::kMaxText - 1);
  } catch (const EStreamError& e) {
    ListFileState state;
    state.source = e.ErrorCode() == ENOENT && dynamic_cast<const EFOpenError*>(&e)
                       ? ListFileState::Source::Absent
                       : ListFileState::Source::Unread;
    list.OwnerData() = state;
    throw;
  }
  ListFileState state;
  state.source = ListFileState::Source::Read;
  state.stamp = text.stamp;
  try {
    list.SetText(std::move(text.bytes), text.size);
  } catch (const std::bad_alloc&) {
    // What was read so far stays, as with a full list; the rest of the file is kept.
    state.held = list.TextEnd();
    list.OwnerData() = state;
    throw OpenError(fileName, ENOMEM);
  } catch (...) {
    state.held = list.TextEnd();
    list.OwnerData() = state;
    throw;
  }
  state.held = list.TextEnd();
  list.OwnerData() = state;
}

std::vector<std::exception_ptr> LoadListFiles(const std::vector<ListFile>& files) {
  std::vector<std::string> names;
  for (const ListFile& file : files) names.push_back(file.fileName);
  RecoverFiles(kListFileTag, names);
  std::vector<std::exception_ptr> failures;
  bool allMissing = true;
  for (const ListFile& file : files) {
    try {
      LoadListFile(file.fileName, *file.list);
      allMissing = false;
    } catch (const EStreamError& e) {
      if (e.ErrorCode() != ENOENT) allMissing = false;
      if (e.ErrorCode() != ENOENT || failures.empty() || !allMissing)
        failures.push_back(std::current_exception());
    } catch (...) {
      allMissing = false;
      failures.push_back(std::current_exception());
    }
  }
  return failures;
}

namespace {

// How often a save starts again when another program changes a file right under it: each time
// the change is read and merged, and a writer that keeps changing the file wins in the end.
constexpr int kSaveAttempts = 5;

// One attempt: the file that changed meanwhile, when nothing was written for that.
std::optional<std::string> TrySave(const std::vector<ListFile>& files,
                                   const std::vector<std::string>& names) {
  TFileTransaction transaction(kListFileTag, names);
  std::vector<Plan> plans;
  plans.reserve(files.size());  // the contents refer to their plans
  for (std::size_t i = 0; i < files.size(); ++i)
    plans.push_back(PlanSave(*files[i].list, files[i].fileName, transaction, i));
  // A list that only gained rows is replaced first: a row moved out of the other list is then
  // already in its new file when it leaves the old one.
  for (const bool gainsOnly : {true, false}) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      TStrings& list = *files[i].list;
      if (list.Removed().empty() != gainsOnly) continue;
      if (TFileContent content = ContentOf(plans[i], list, StateOf(list)))
        transaction.Replace(i, std::move(content));
    }
  }
  try {
    transaction.Commit();
  } catch (const EFileChanged& e) {
    return e.FileName();
  } catch (...) {
    if (!transaction.Committed()) throw;
    for (std::size_t i = 0; i < files.size(); ++i) Settle(plans[i], *files[i].list, transaction, i);
    throw;
  }
  for (std::size_t i = 0; i < files.size(); ++i) Settle(plans[i], *files[i].list, transaction, i);
  return std::nullopt;
}

}  // namespace

void SaveListFiles(const std::vector<ListFile>& files) {
  std::vector<std::string> names;
  for (const ListFile& file : files) names.push_back(file.fileName);
  for (int attempt = 1;; ++attempt) {
    const std::optional<std::string> changed = TrySave(files, names);
    if (!changed) return;
    if (attempt == kSaveAttempts) throw CreateError(*changed, EAGAIN);
  }
}

void SaveListFile(TStrings& list, const std::string& fileName) { SaveListFiles({{fileName, &list}}); }
