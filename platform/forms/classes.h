#pragma once

#include <algorithm>
#include <any>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/system/mapped.h"

// Told about every change of a TStrings, so that a view can follow it. While the list is updating
// no single-row notice is sent; Changed() follows the update, for the rows may have been replaced
// wholesale.
class TStringsObserver {
 public:
  virtual void RowsInserted(int first, int last) = 0;
  virtual void RowsRemoved(int first, int last) = 0;
  virtual void Changed() = 0;

 protected:
  ~TStringsObserver() = default;
};

// What ends every row in the text of a list.
inline constexpr std::string_view kLineBreak = "\r\n";

// An ordered list of rows; each row is bytes in the ANSI code page, kept exactly.
//
// All rows live in one text of the list's own, in row order: the rows read from a file stay
// where they were read (a row costs four bytes of index and no copy), appended rows follow. A
// row is found by where it starts and ends at its line break, so its length costs nothing to
// keep; the rare row that holds a line break or a zero byte of its own (typed so, or pasted) has
// its length noted. The bytes of deleted rows are given back by moving the rows after them down, a few
// megabytes at each change or when asked, never all at once.
//
// The list also knows what changed since a base (the rows as last read or written): which rows
// were added since, and which rows of the base were deleted, by a hash of their bytes.
class TStrings {
 public:
  // A row of the base deleted since: its bytes' hash and length, and where it stood in the base.
  struct TRemovedRow {
    std::uint64_t hash;
    std::size_t size;
    std::size_t place;
  };

  TStrings();
  ~TStrings();
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;

  int Count() const { return count_; }

  // The row's bytes; valid until the list next changes. Throws EStringListError out of range.
  std::string_view Get(int index) const;
  std::string_view operator[](int index) const { return Get(index); }
  // At most `maxBytes` of the start of the row: what showing it needs, however long it is.
  std::string_view Head(int index, std::size_t maxBytes) const;

  // Appends a row and returns its number; "Unable to insert a line" when the list is full. A row
  // moved in from another list says so: a save that merges tells such a row from a new one.
  int Add(std::string_view text, bool movedIn = false);
  void Delete(int index);
  // Deletes the rows of these numbers (ascending, each once) in one go.
  void DeleteRows(const std::vector<int>& rows);
  void Clear();
  // Takes the rows of another list, which gets this one's; what each list knows of its base goes
  // with its rows. Observers hear of one change.
  void TakeRows(TStrings& other);

  // Nested; observers get one Changed() when the outermost update ends.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateCount_ > 0; }

  // Replaces all rows with the lines of the text, which becomes the list's own (its capacity may
  // grow by a byte). A line ends at CR, LF, CR LF or a zero byte; a zero byte also ends the text.
  // When the list fills up, the rows read so far stay and "Unable to insert a line" is thrown.
  // Either way the rows are the new base.
  void SetText(TMappedBuffer text, std::size_t size);
  void SetText(std::string_view text);
  // How many bytes of the last text given to SetText its rows stand for: all of it, or up to its
  // zero byte, or up to the first line that a full list could not take.
  std::size_t TextEnd() const { return textEnd_; }

  // Calls row(text) for the rows [from, to), in order.
  template <class RowFunction>
  void ForEachRow(int from, int to, RowFunction&& row) const;
  // Calls write(bytes) with the rows [from, to) as a list file holds them, each followed by CR
  // LF, in as few pieces as their places allow: rows read from such a file are handed over as
  // the bytes they were read from.
  template <class WriteFunction>
  void ForEachWrittenRun(int from, int to, WriteFunction&& write) const;

  // The rows [0, BaseCount()) are rows of the base; the others were added since.
  int BaseCount() const { return baseCount_; }
  // Whether a row added since the base was moved in from another list.
  bool MovedIn(int index) const {
    return movedIn_.at(static_cast<std::size_t>(index - baseCount_));
  }
  const std::vector<TRemovedRow>& Removed() const { return removed_; }
  bool ChangedSinceBase() const { return baseCount_ != count_ || !removed_.empty(); }
  // The rows as they are now become the base.
  void MarkBase();
  static std::uint64_t HashRow(std::string_view row);

  // The memory of the text: in use, and of that what deleted rows still take.
  std::size_t TextBytes() const { return used_; }
  std::size_t DeadBytes() const { return used_ - live_; }
  // Whether deleted rows' bytes are waiting to be given back; each step moves about `budget`
  // bytes of rows.
  bool CompactionPending() const { return compacting_; }
  void CompactStep(std::size_t budget);

  // Whatever the list's owner keeps with it; the list itself never reads it.
  std::any& OwnerData() { return ownerData_; }

  void SetObserver(TStringsObserver* observer) { observer_ = observer; }

  // The most rows the list takes. The row numbers of a list control are ints.
  int MaxCount() const { return maxCount_; }
  void SetMaxCount(int maxCount) { maxCount_ = maxCount; }

  // The most bytes of text a list holds: rows are found by 32-bit offsets.
  static constexpr std::size_t kMaxText = UINT32_MAX;

 private:
  std::uint32_t* Index() const { return reinterpret_cast<std::uint32_t*>(index_.data()); }
  const char* RowEnd(std::uint32_t start) const;
  void CheckIndex(int index) const;
  void ReserveRows(std::size_t rows);
  void ClearRows();
  void RecordRemoval(int index, std::string_view row);
  void StartCompactionIfWorthIt();

  TMappedBuffer text_;
  std::size_t used_ = 0;  // bytes of text_ in use: rows, their line breaks, deleted rows
  std::size_t live_ = 0;  // of those, each row and one byte after it
  std::size_t textEnd_ = 0;
  TMappedBuffer index_;   // where each row starts in text_
  int count_ = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> lengths_;  // of rows that hold a break, by start

  int baseCount_ = 0;
  std::vector<bool> movedIn_;  // for each row added since the base
  std::vector<TRemovedRow> removed_;
  std::vector<std::size_t> removedPlaces_;  // sorted

  // The first rows, as read: each ends with CR LF and the next starts right after it. Written,
  // they are one piece of the text, found without looking at a byte of it.
  int cleanRows_ = 0;

  bool compacting_ = false;
  int compactRow_ = 0;          // rows before it are packed into [0, compactEnd_)
  std::size_t compactEnd_ = 0;

  int updateCount_ = 0;
  int maxCount_ = INT_MAX - 1;
  std::any ownerData_;
  TStringsObserver* observer_ = nullptr;
};

template <class RowFunction>
void TStrings::ForEachRow(int from, int to, RowFunction&& row) const {
  const std::uint32_t* index = Index();
  const char* text = text_.data();
  for (int i = from; i < to; ++i) {
    const char* start = text + index[i];
    row(std::string_view(start, static_cast<std::size_t>(RowEnd(index[i]) - start)));
  }
}

template <class WriteFunction>
void TStrings::ForEachWrittenRun(int from, int to, WriteFunction&& write) const {
  const std::uint32_t* index = Index();
  const char* text = text_.data();
  const char* run = nullptr;  // bytes already in written form, not handed over yet
  const char* runEnd = nullptr;
  if (const int clean = std::min(to, cleanRows_); from < clean) {
    // The next clean row starts where this one's CR LF ends; after the last, look for its end.
    run = text + index[from];
    runEnd = clean < cleanRows_ ? text + index[clean] : RowEnd(index[clean - 1]) + kLineBreak.size();
    from = clean;
  }
  for (int i = from; i < to; ++i) {
    const char* start = text + index[i];
    const char* end = RowEnd(index[i]);
    // Every row is followed by at least one byte of the text, and a CR by one more.
    const bool crlf = end[0] == '\r' && end[1] == '\n';
    if (run && start != runEnd) {
      write(std::string_view(run, static_cast<std::size_t>(runEnd - run)));
      run = nullptr;
    }
    if (crlf) {
      if (!run) run = start;
      runEnd = end + 2;
      continue;
    }
    if (run) {
      write(std::string_view(run, static_cast<std::size_t>(runEnd - run)));
      run = nullptr;
    }
    write(std::string_view(start, static_cast<std::size_t>(end - start)));
    write(kLineBreak);
  }
  if (run) write(std::string_view(run, static_cast<std::size_t>(runEnd - run)));
}

// Keeps a TStrings in its updating state for one scope, also when the scope fails.
class TStringsUpdate {
 public:
  explicit TStringsUpdate(TStrings& strings) : strings_(strings) { strings_.BeginUpdate(); }
  ~TStringsUpdate() { strings_.EndUpdate(); }
  TStringsUpdate(const TStringsUpdate&) = delete;
  TStringsUpdate& operator=(const TStringsUpdate&) = delete;

 private:
  TStrings& strings_;
};
