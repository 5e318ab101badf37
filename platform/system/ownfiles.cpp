/*
 * Builds and recognizes the exact names of a program's side files, and writes and reads its commit
 * record. A record is a run of NUL-terminated text fields: the tag with "-commit", the version,
 * the entry count, twelve fields per entry, and a hexadecimal FNV-1a checksum of every byte before
 * it. DecodeRecord checks size, header, version and checksum before it parses any entry, then
 * checks every name against the caller's file list and the temporary pattern.
 */
#include "ownfiles.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <limits>
#include <random>

namespace ownfiles {

namespace {

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kVersion = "1";
// A name in a folder is at most this long; a number as written here at most 20 digits.
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kNumberMax = 20;
// Per entry: kind, temporary name, file name and nine numbers, in EncodeRecord's order.
constexpr std::size_t kEntryFields = 12;

std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string Hex(std::uint64_t value) {
  char text[17];
  // %016llx gives exactly 16 zero-padded hex digits; 17 bytes leave room for the NUL.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

const char* KindName(TRecordEntry::Kind kind) {
  switch (kind) {
    case TRecordEntry::Kind::Rename:
      return "rename";
    case TRecordEntry::Kind::Copy:
      return "copy";
    case TRecordEntry::Kind::CopyThrough:
      return "copy-through";
  }
  return "";
}

// The inverse of KindName; an unknown word yields nullopt, which DecodeRecord refuses.
std::optional<TRecordEntry::Kind> KindOf(std::string_view name) {
  for (const auto kind :
       {TRecordEntry::Kind::Rename, TRecordEntry::Kind::Copy, TRecordEntry::Kind::CopyThrough})
    if (name == KindName(kind)) return kind;
  return std::nullopt;
}

// A number as EncodeRecord writes it: decimal digits only, no sign, no leading zero, in range.
template <class Number>
bool ParseNumber(std::string_view text, Number& value) {
  if (text.empty() || text.size() > kNumberMax) return false;
  if (text.size() > 1 && text.front() == '0') return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  unsigned long long parsed = 0;
  // Twenty digits can still exceed unsigned long long; from_chars then reports out of range and
  // the text is refused.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  // For signed targets such as off_t, this caps at their positive maximum; a sign never gets this
  // far.
  if (parsed > static_cast<unsigned long long>(std::numeric_limits<Number>::max())) return false;
  value = static_cast<Number>(parsed);
  return true;
}

bool Fail(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}

}  // namespace

std::string RandomSuffix() {
  // Seeded once per process; each call draws kSuffixLength characters from the 36 in kLetters.
  static std::mt19937_64 random{std::random_device{}()};
  std::string suffix;
  for (std::size_t i = 0; i < kSuffixLength; ++i) suffix += kLetters[random() % kLetters.size()];
  return suffix;
}

bool IsSuffix(std::string_view text) {
  return text.size() == kSuffixLength && std::all_of(text.begin(), text.end(), [](char c) {
           return kLetters.find(c) != std::string_view::npos;
         });
}

namespace {
std::string TemporaryPrefix(std::string_view tag, std::string_view file) {
  std::string prefix(".");
  prefix.append(file).append(".").append(tag).append("-");
  return prefix;
}
}  // namespace

std::string Temporary(std::string_view tag, std::string_view file) {
  return TemporaryPrefix(tag, file) + RandomSuffix();
}

bool IsTemporaryOf(std::string_view name, std::string_view tag, std::string_view file) {
  const std::string prefix = TemporaryPrefix(tag, file);
  // With tag "app" and file "list", this needs ".list.app-" and then exactly ten lowercase letters
  // or digits, so ".list.app-old" does not match.
  return name.starts_with(prefix) && IsSuffix(name.substr(prefix.size()));
}

std::string Record(std::string_view tag) {
  return std::string(".").append(tag).append("-commit");
}
std::string RecordDraft(std::string_view tag) {
  return Record(tag) + "-" + RandomSuffix();
}

bool IsRecordDraft(std::string_view name, std::string_view tag) {
  const std::string prefix = Record(tag) + "-";
  // The record itself, ".app-commit", has no "-" and suffix, so it is never taken for a draft.
  return name.starts_with(prefix) && IsSuffix(name.substr(prefix.size()));
}

std::string Lock(std::string_view tag) {
  return std::string(".").append(tag).append("-lock");
}
std::string LockBreaker(std::string_view tag) {
  return Lock(tag) + "-break";
}

std::size_t MaxRecordSize(std::size_t files) {
  const std::size_t header = 64 + 3 * kNumberMax;
  // For one file this gives 124 + 717 + 33 = 874 bytes, an entry being 16 + 2 × 256 + 9 × 21.
  const std::size_t entry = 16 + 2 * (kNameMax + 1) + (kEntryFields - 3) * (kNumberMax + 1);
  return header + files * entry + 2 * 16 + 1;
}

std::string EncodeRecord(const TRecord& record, std::string_view tag) {
  std::string text;
  const auto field = [&](std::string_view value) {
    text += value;
    text += '\0';
  };
  // to_string writes plain decimal without leading zeros, which is what ParseNumber demands back.
  const auto number = [&](auto value) { field(std::to_string(value)); };
  field(std::string(tag) + "-commit");
  field(kVersion);
  number(record.entries.size());
  for (const TRecordEntry& e : record.entries) {
    field(KindName(e.kind));
    field(e.temporary);
    field(e.file);
    number(e.temporaryInode);
    number(e.temporarySize);
    number(e.temporaryChangedSec);
    number(e.temporaryChangedNsec);
    number(e.fileDevice);
    number(e.fileInode);
    number(e.fileSize);
    number(e.fileModifiedSec);
    number(e.fileModifiedNsec);
  }
  // Covers every field so far, terminators included, and is itself the last field.
  field(Hex(Checksum(text)));
  return text;
}

std::optional<TRecord> DecodeRecord(std::string_view bytes, std::string_view tag,
                                    const std::vector<std::string>& files, std::string* why) {
  const auto refuse = [&](const char* reason) -> std::optional<TRecord> {
    Fail(why, reason);
    return std::nullopt;
  };
  // Size is checked before any splitting, so an oversized file costs no parsing.
  if (bytes.size() > MaxRecordSize(files.size())) return refuse("larger than a record can be");
  // A trailing NUL means every find below succeeds, so each field ends at a terminator.
  if (bytes.empty() || bytes.back() != '\0') return refuse("not a record of this program");
  std::vector<std::string_view> fields;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find('\0', at);
    fields.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  if (fields.size() < 4 || fields[0] != std::string(tag) + "-commit")
    return refuse("not a record of this program");
  if (fields[1] != kVersion) return refuse("a record of another version");
  const std::string_view sum = fields.back();
  // The bytes before the checksum field: the total less the sum and its NUL, as EncodeRecord
  // hashed them.
  const std::size_t covered = bytes.size() - sum.size() - 1;
  if (sum != Hex(Checksum(bytes.substr(0, covered)))) return refuse("its checksum does not match");
  std::size_t count = 0;
  // count runs from 1 to the number of list files, and the field count must fit it exactly: two
  // entries need 3 + 24 + 1 = 28 fields.
  if (!ParseNumber(fields[2], count) || count == 0 || count > files.size() ||
      fields.size() != 3 + count * kEntryFields + 1)
    return refuse("not a record of this program");

  TRecord record;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view* f = &fields[3 + i * kEntryFields];
    TRecordEntry e;
    const auto kind = KindOf(f[0]);
    if (!kind) return refuse("not a record of this program");
    e.kind = *kind;
    // The file must be one of ours, named plainly, and the new version one of its own.
    if (std::find(files.begin(), files.end(), f[2]) == files.end())
      return refuse("it names a file that is not a list file");
    if (!IsTemporaryOf(f[1], tag, f[2]))
      return refuse("it names a file that is not a new version of a list file");
    e.temporary = f[1];
    e.file = f[2];
    if (!ParseNumber(f[3], e.temporaryInode) || !ParseNumber(f[4], e.temporarySize) ||
        !ParseNumber(f[5], e.temporaryChangedSec) || !ParseNumber(f[6], e.temporaryChangedNsec) ||
        !ParseNumber(f[7], e.fileDevice) || !ParseNumber(f[8], e.fileInode) ||
        !ParseNumber(f[9], e.fileSize) || !ParseNumber(f[10], e.fileModifiedSec) ||
        !ParseNumber(f[11], e.fileModifiedNsec))
      return refuse("not a record of this program");
    // A nanosecond part of 1000000000 or more cannot come from a real timestamp.
    if (e.temporaryChangedNsec >= 1000000000 || e.fileModifiedNsec >= 1000000000)
      return refuse("not a record of this program");
    // Together with count at most files.size(), this makes each entry name a different list file.
    for (const TRecordEntry& other : record.entries)
      if (other.file == e.file) return refuse("it names a list file twice");
    record.entries.push_back(std::move(e));
  }
  return record;
}

}  // namespace ownfiles
