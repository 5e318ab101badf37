#include "listfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <unordered_map>

#include "lists/rowalign.h"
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

// Where this list's changes since its base meet another writer's version of the file: the base
// and the file are lined up row by row (by their hashes), so that each row this list removed is
// the very row of the file it stood for, or none when the other writer removed it as well.
struct Alignment {
  std::vector<int> removed;  // rows of the file that this list removed, ascending
  // Rows this list removed that the other writer removed too, and rows the other writer added
  // that the base did not have: by hash, with how many of each.
  std::unordered_map<std::uint64_t, int> removedByBoth;
  std::unordered_map<std::uint64_t, int> addedThere;
};

Alignment Align(const TStrings& list, const TStrings& file) {
  const std::vector<TStrings::TRemovedRow>& removed = list.Removed();
  const std::size_t baseCount = static_cast<std::size_t>(list.BaseCount()) + removed.size();
  // The base as it was: the rows removed since at their places, the rows kept in between.
  std::vector<std::uint64_t> base(baseCount);
  std::vector<bool> removedHere(baseCount);
  std::unordered_map<std::size_t, std::size_t> sizes;  // of the rows removed, by place
  for (const TStrings::TRemovedRow& r : removed) {
    base[r.place] = r.hash;
    removedHere[r.place] = true;
    sizes[r.place] = r.size;
  }
  std::size_t place = 0;
  list.ForEachRow(0, list.BaseCount(), [&](std::string_view row) {
    while (removedHere[place]) ++place;
    base[place++] = TStrings::HashRow(row);
  });
  std::vector<std::uint64_t> now;
  now.reserve(static_cast<std::size_t>(file.Count()));
  file.ForEachRow(0, file.Count(),
                  [&](std::string_view row) { now.push_back(TStrings::HashRow(row)); });

  std::vector<int> match = AlignRows(base, removedHere, now);
  std::vector<bool> matched(now.size());
  for (const int row : match)
    if (row >= 0) matched[static_cast<std::size_t>(row)] = true;
  // A row removed here that the other writer moved elsewhere in the file (a reordering, or a row
  // taken to the other list and back) is out of the common order, but still there: it is the row
  // of the same bytes that the order left over, each taken once.
  std::unordered_map<std::uint64_t, std::vector<int>> leftOver;
  for (std::size_t p = 0; p < baseCount; ++p)
    if (removedHere[p] && match[p] < 0) leftOver.try_emplace(base[p]);
  if (!leftOver.empty()) {
    for (std::size_t j = now.size(); j-- > 0;) {
      const auto it = matched[j] ? leftOver.end() : leftOver.find(now[j]);
      if (it != leftOver.end()) it->second.push_back(static_cast<int>(j));
    }
    for (std::size_t p = 0; p < baseCount; ++p) {
      if (!removedHere[p] || match[p] >= 0) continue;
      std::vector<int>& rows = leftOver[base[p]];
      if (rows.empty()) continue;
      match[p] = rows.back();  // the first left over
      rows.pop_back();
      matched[static_cast<std::size_t>(match[p])] = true;
    }
  }
  Alignment alignment;
  for (std::size_t p = 0; p < baseCount; ++p) {
    if (!removedHere[p]) continue;
    const int row = match[p];
    if (row >= 0 && file.Get(row).size() == sizes.at(p))
      alignment.removed.push_back(row);
    else if (row < 0)
      ++alignment.removedByBoth[base[p]];
  }
  for (std::size_t j = 0; j < now.size(); ++j)
    if (!matched[j]) ++alignment.addedThere[now[j]];
  std::sort(alignment.removed.begin(), alignment.removed.end());
  return alignment;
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
  Alignment alignment;             // Merge: how the file and the list's base line up
  std::vector<int> added;          // Merge: the list's rows added here that go after the file's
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
    plan.alignment = Align(list, plan.file->rows);
    for (int row = list.BaseCount(); row < list.Count(); ++row) plan.added.push_back(row);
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
        const std::vector<int>& removed = plan.alignment.removed;
        if (tail && removed.empty()) {
          w.CopyOld(0, size);
        } else {
          int from = 0;
          for (int skip : removed) {
            WriteRows(w, rows, from, skip);
            from = skip + 1;
          }
          WriteRows(w, rows, from, rows.Count());
          w.CopyOld(plan.file->held, size - plan.file->held);
        }
        // The rows added here, in runs of neighbours.
        for (std::size_t i = 0; i < plan.added.size();) {
          std::size_t end = i + 1;
          while (end < plan.added.size() && plan.added[end] == plan.added[end - 1] + 1) ++end;
          WriteRows(w, list, plan.added[i], plan.added[end - 1] + 1);
          i = end;
        }
      };
    case Plan::Kind::Leave:
    case Plan::Kind::TakeOver:
      break;
  }
  return {};
}

// Takes one of a hash from a count; false when there is none.
bool TakeOne(std::unordered_map<std::uint64_t, int>& counts, std::uint64_t hash) {
  const auto it = counts.find(hash);
  if (it == counts.end() || it->second == 0) return false;
  --it->second;
  return true;
}

// A row moved into this list is not added a second time when the other writer made the same
// move: where this copy took the row from (the other list, or this one when the row went there
// and came back), its removal found it gone already, and the other writer's version of this file
// has it among the rows it added. A row typed here is always added.
void DropMovesMadeThere(Plan& plan, const TStrings& list, Plan& other, const TStrings& otherList) {
  if (plan.kind != Plan::Kind::Merge) return;
  std::unordered_map<std::uint64_t, int> fromThere, fromHere;  // this copy's removals, by hash
  for (const TStrings::TRemovedRow& r : otherList.Removed()) ++fromThere[r.hash];
  for (const TStrings::TRemovedRow& r : list.Removed()) ++fromHere[r.hash];
  std::vector<int> kept;
  for (int row : plan.added) {
    if (list.MovedIn(row)) {
      const std::uint64_t hash = TStrings::HashRow(list.Get(row));
      std::unordered_map<std::uint64_t, int>* goneThere = nullptr;
      if (TakeOne(fromThere, hash))
        goneThere = &other.alignment.removedByBoth;
      else if (TakeOne(fromHere, hash))
        goneThere = &plan.alignment.removedByBoth;
      auto& addedThere = plan.alignment.addedThere;
      if (goneThere && goneThere->count(hash) && (*goneThere)[hash] > 0 && addedThere.count(hash) &&
          addedThere[hash] > 0) {
        TakeOne(*goneThere, hash);
        TakeOne(addedThere, hash);
        continue;
      }
    }
    kept.push_back(row);
  }
  plan.added = std::move(kept);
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
      state.held = tail && plan.alignment.removed.empty() ? plan.file->held : 0;
      rows.DeleteRows(plan.alignment.removed);
      if (!state.held) state.held = RowBytes(rows, 0, rows.Count());
      if (!tail) {
        rows.SetMaxCount(list.MaxCount());
        for (int row : plan.added) rows.Add(list.Get(row));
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
  if (files.size() == 2) {
    DropMovesMadeThere(plans[0], *files[0].list, plans[1], *files[1].list);
    DropMovesMadeThere(plans[1], *files[1].list, plans[0], *files[0].list);
  }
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
    // A list whose file took its new contents starts from them, also when the save as a whole
    // failed: the next save must not merge its own rows in a second time.
    for (std::size_t i = 0; i < files.size(); ++i)
      if (transaction.Committed() || transaction.Applied(i))
        Settle(plans[i], *files[i].list, transaction, i);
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
