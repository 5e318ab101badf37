#include "classes.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "platform/system/sysutils.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Deleted rows' bytes are given back once they pass a quarter of the rows' own, and a megabyte.
constexpr std::size_t kMinDeadBytes = 1 << 20;
// What one change moves of rows while giving bytes back: a millisecond's work or so.
constexpr std::size_t kStepBudget = 2 << 20;

// The first CR, LF or zero byte in [p, end), or end. Sixteen bytes at a time where the processor
// allows: splitting a large file and finding where rows end are the hot loops of the lists.
const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                               _mm_cmpeq_epi8(v, nul));
    if (int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '\r' && *p != '\n' && *p != '\0') ++p;
  return p;
}

// Room for growth: an eighth more, and at least a step, so that a large list grows by small
// parts of itself; memory that was never written costs nothing.
std::size_t Grown(std::size_t capacity, std::size_t needed, std::size_t step) {
  return std::max(needed, capacity + capacity / 8 + step);
}

[[noreturn]] void InsertFailure() { throw EStringListError(std::string(SInsertLineError)); }

}  // namespace

TStrings::TStrings() = default;
TStrings::~TStrings() = default;

const char* TStrings::RowEnd(std::uint32_t start) const {
  if (!lengths_.empty()) {
    const auto it = lengths_.find(start);
    if (it != lengths_.end()) return text_.data() + start + it->second;
  }
  // Every row is followed by a line break or a zero byte within the text in use.
  return FindLineEnd(text_.data() + start, text_.data() + used_);
}

void TStrings::CheckIndex(int index) const {
  if (index < 0 || index >= count_)
    throw EStringListError(Format(SListIndexError, {std::to_string(index)}));
}

std::string_view TStrings::Get(int index) const {
  CheckIndex(index);
  const std::uint32_t start = Index()[index];
  return {text_.data() + start, static_cast<std::size_t>(RowEnd(start) - (text_.data() + start))};
}

std::string_view TStrings::Head(int index, std::size_t maxBytes) const {
  CheckIndex(index);
  const std::uint32_t start = Index()[index];
  const char* from = text_.data() + start;
  const char* limit = from + std::min(maxBytes, used_ - start);
  const char* end = FindLineEnd(from, limit);
  if (!lengths_.empty()) {
    // A row that holds a break of its own ends where its length says, not at that break.
    const auto it = lengths_.find(start);
    if (it != lengths_.end()) end = std::min(from + it->second, limit);
  }
  return {from, static_cast<std::size_t>(end - from)};
}

void TStrings::ReserveRows(std::size_t rows) {
  const std::size_t bytes = rows * sizeof(std::uint32_t);
  if (bytes > index_.capacity())
    index_.Reserve(Grown(index_.capacity(), bytes, 64 * 1024));
}

int TStrings::Add(std::string_view text, bool movedIn) {
  if (count_ >= maxCount_) InsertFailure();
  // A row of this very list would move while the text grows.
  std::string copy;
  if (text.data() >= text_.data() && text.data() < text_.data() + used_) {
    copy.assign(text);
    text = copy;
  }
  const std::size_t need = used_ + text.size() + 1;
  if (need > kMaxText) InsertFailure();
  try {
    if (need > text_.capacity())
      text_.Reserve(std::min(Grown(text_.capacity(), need, 64 * 1024), kMaxText + 1));
    ReserveRows(static_cast<std::size_t>(count_) + 1);
    if (movedIn_.size() == movedIn_.capacity()) movedIn_.reserve(movedIn_.capacity() * 2 + 64);
  } catch (const std::bad_alloc&) {
    InsertFailure();
  }
  char* at = text_.data() + used_;
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  if (FindLineEnd(text.data(), text.data() + text.size()) != text.data() + text.size())
    lengths_[static_cast<std::uint32_t>(used_)] = static_cast<std::uint32_t>(text.size());
  Index()[count_] = static_cast<std::uint32_t>(used_);
  used_ = need;
  live_ += text.size() + 1;
  const int index = count_++;
  movedIn_.push_back(movedIn);
  if (!Updating() && observer_) observer_->RowsInserted(index, index);
  if (compacting_) CompactStep(kStepBudget);
  return index;
}

std::uint64_t TStrings::HashRow(std::string_view row) { return std::hash<std::string_view>{}(row); }

void TStrings::RecordRemoval(int index, std::string_view row) {
  // Where the row stood in the base: the (index + 1)-th place that no removal took.
  const auto alive = [&](std::size_t p) {  // places in [0, p] still in the list
    return p + 1 - static_cast<std::size_t>(std::upper_bound(removedPlaces_.begin(),
                                                             removedPlaces_.end(), p) -
                                            removedPlaces_.begin());
  };
  std::size_t low = static_cast<std::size_t>(index);
  std::size_t high = low + removedPlaces_.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (alive(mid) < static_cast<std::size_t>(index) + 1)
      low = mid + 1;
    else
      high = mid;
  }
  const std::size_t place = low;
  removedPlaces_.insert(std::upper_bound(removedPlaces_.begin(), removedPlaces_.end(), place),
                        place);
  removed_.push_back({HashRow(row), row.size(), place});
  --baseCount_;
}

void TStrings::Delete(int index) {
  const std::string_view row = Get(index);
  if (index < baseCount_) RecordRemoval(index, row);
  else
    movedIn_.erase(movedIn_.begin() + (index - baseCount_));
  const std::uint32_t start = Index()[index];
  live_ -= row.size() + 1;
  if (!lengths_.empty()) lengths_.erase(start);
  std::uint32_t* rows = Index();
  std::memmove(rows + index, rows + index + 1,
               static_cast<std::size_t>(count_ - index - 1) * sizeof(std::uint32_t));
  --count_;
  cleanRows_ = std::min(cleanRows_, index);
  // The last row's bytes are the end of the text: they go at once.
  if (index == count_ && start + row.size() + 1 == used_) used_ = start;
  if (compacting_ && index < compactRow_) --compactRow_;
  if (!Updating() && observer_) observer_->RowsRemoved(index, index);
  StartCompactionIfWorthIt();
  if (compacting_) CompactStep(kStepBudget);
}

void TStrings::DeleteRows(const std::vector<int>& rows) {
  if (rows.empty()) return;
  for (int row : rows) CheckIndex(row);
  TStringsUpdate update(*this);
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const std::string_view row = Get(*it);
    if (*it < baseCount_) RecordRemoval(*it, row);
    else
      movedIn_.erase(movedIn_.begin() + (*it - baseCount_));
    live_ -= row.size() + 1;
    if (!lengths_.empty()) lengths_.erase(Index()[*it]);
  }
  std::uint32_t* index = Index();
  int kept = 0;
  auto next = rows.begin();
  int before = 0;  // removed rows before the compaction's place
  for (int i = 0; i < count_; ++i) {
    if (next != rows.end() && *next == i) {
      ++next;
      if (i < compactRow_) ++before;
      continue;
    }
    index[kept++] = index[i];
  }
  count_ = kept;
  cleanRows_ = std::min(cleanRows_, rows.front());
  compactRow_ -= before;
  StartCompactionIfWorthIt();
}

void TStrings::TakeRows(TStrings& other) {
  std::swap(text_, other.text_);
  std::swap(used_, other.used_);
  std::swap(live_, other.live_);
  std::swap(textEnd_, other.textEnd_);
  std::swap(index_, other.index_);
  std::swap(count_, other.count_);
  std::swap(cleanRows_, other.cleanRows_);
  std::swap(lengths_, other.lengths_);
  std::swap(baseCount_, other.baseCount_);
  std::swap(removed_, other.removed_);
  std::swap(movedIn_, other.movedIn_);
  std::swap(removedPlaces_, other.removedPlaces_);
  std::swap(compacting_, other.compacting_);
  std::swap(compactRow_, other.compactRow_);
  std::swap(compactEnd_, other.compactEnd_);
  if (!Updating() && observer_) observer_->Changed();
}

void TStrings::ClearRows() {
  text_.Release();
  index_.Release();
  used_ = live_ = textEnd_ = 0;
  count_ = 0;
  cleanRows_ = 0;
  lengths_.clear();
  compacting_ = false;
}

void TStrings::Clear() {
  const int count = count_;
  // Every base row left is removed: each takes the next place that no earlier removal took.
  std::vector<std::size_t> places;
  places.reserve(static_cast<std::size_t>(baseCount_));
  std::size_t place = 0;
  auto taken = removedPlaces_.begin();
  ForEachRow(0, baseCount_, [&](std::string_view row) {
    while (taken != removedPlaces_.end() && *taken == place) ++taken, ++place;
    removed_.push_back({HashRow(row), row.size(), place});
    places.push_back(place++);
  });
  const std::size_t before = removedPlaces_.size();
  removedPlaces_.insert(removedPlaces_.end(), places.begin(), places.end());
  std::inplace_merge(removedPlaces_.begin(), removedPlaces_.begin() + static_cast<long>(before),
                     removedPlaces_.end());
  baseCount_ = 0;
  movedIn_.clear();
  ClearRows();
  if (!Updating() && observer_ && count > 0) observer_->RowsRemoved(0, count - 1);
}

void TStrings::MarkBase() {
  baseCount_ = count_;
  movedIn_.clear();
  removed_.clear();
  removedPlaces_.clear();
}

void TStrings::BeginUpdate() { ++updateCount_; }

void TStrings::EndUpdate() {
  if (--updateCount_ == 0 && observer_) observer_->Changed();
}

void TStrings::SetText(TMappedBuffer text, std::size_t size) {
  TStringsUpdate update(*this);
  ClearRows();
  MarkBase();
  if (size == 0) return;
  if (size > kMaxText - 1) InsertFailure();
  text.Reserve(size + 1);
  text_ = std::move(text);
  char* begin = text_.data();
  const char* end = begin + size;
  begin[size] = '\0';  // the last row ends here at the latest
  used_ = size + 1;
  const char* p = begin;
  bool clean = true;
  try {
    while (p < end && *p != '\0') {
      if (count_ >= maxCount_) InsertFailure();
      const char* stop = FindLineEnd(p, end);
      ReserveRows(static_cast<std::size_t>(count_) + 1);
      Index()[count_++] = static_cast<std::uint32_t>(p - begin);
      baseCount_ = count_;
      live_ += static_cast<std::size_t>(stop - p) + 1;
      p = stop;
      clean = clean && end - p >= 2 && p[0] == '\r' && p[1] == '\n';
      if (clean) cleanRows_ = count_;
      if (p < end && *p == '\r') ++p;
      if (p < end && *p == '\n') ++p;
    }
  } catch (...) {
    textEnd_ = static_cast<std::size_t>(p - begin);
    // Nothing after the last row is kept: its line break is all the text needs.
    begin[textEnd_] = '\0';
    used_ = textEnd_ + 1;
    text_.Shrink(used_);
    throw;
  }
  textEnd_ = static_cast<std::size_t>(p - begin);
}

void TStrings::SetText(std::string_view text) {
  TMappedBuffer copy;
  copy.Reserve(text.size() + 1);
  if (!text.empty()) std::memcpy(copy.data(), text.data(), text.size());
  SetText(std::move(copy), text.size());
}

void TStrings::StartCompactionIfWorthIt() {
  const std::size_t dead = used_ - live_;
  if (compacting_ || dead < kMinDeadBytes || dead < live_ / 4) return;
  compacting_ = true;
  // The rows as read, up to the first change, have no dead bytes among them: they stay put.
  compactRow_ = cleanRows_;
  compactEnd_ = cleanRows_ > 0 ? static_cast<std::size_t>(RowEnd(Index()[cleanRows_ - 1]) -
                                                          text_.data()) + kLineBreak.size()
                               : 0;
}

void TStrings::CompactStep(std::size_t budget) {
  if (!compacting_) return;
  std::uint32_t* rows = Index();
  char* text = text_.data();
  std::size_t moved = 0;
  while (compactRow_ < count_ && moved < budget) {
    const std::uint32_t start = rows[compactRow_];
    const std::size_t size = static_cast<std::size_t>(RowEnd(start) - (text + start));
    // Rows only ever move down: the packed rows take no more room than they did.
    if (start != compactEnd_) {
      std::memmove(text + compactEnd_, text + start, size);
      if (!lengths_.empty() && lengths_.erase(start))
        lengths_[static_cast<std::uint32_t>(compactEnd_)] = static_cast<std::uint32_t>(size);
    }
    text[compactEnd_ + size] = '\0';
    rows[compactRow_++] = static_cast<std::uint32_t>(compactEnd_);
    compactEnd_ += size + 1;
    moved += size + 1 + sizeof(std::uint32_t);
  }
  const std::size_t next = compactRow_ < count_ ? rows[compactRow_] : used_;
  text_.Discard(compactEnd_, next);
  if (compactRow_ < count_) return;
  used_ = compactEnd_;
  live_ = used_;
  text_.Shrink(used_);
  compacting_ = false;
}
