// The reader of a record of a change, which a start acts on: whatever bytes it is given, it
// accepts only a record in the exact form a save writes, naming only the two list files and new
// versions of them in the program's pattern, each file once; what it accepts, written again, is
// the same bytes. Records written from any entries are read back as they were.
//
// Input: one byte choosing the mode, then either the bytes of a record, or entries to write.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzzcheck.h"
#include "platform/system/ownfiles.h"

namespace {

using ownfiles::TRecord;
using ownfiles::TRecordEntry;

const std::vector<std::string> kFiles{"daiban.txt", "wancheng.txt"};
constexpr char kTag[] = "brenvik";

bool PlainName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

void CheckAccepted(const TRecord& record) {
  Check(!record.entries.empty() && record.entries.size() <= kFiles.size(), "one entry per file at most");
  for (std::size_t i = 0; i < record.entries.size(); ++i) {
    const TRecordEntry& e = record.entries[i];
    Check(e.file == kFiles[0] || e.file == kFiles[1], "only the list files are named");
    Check(PlainName(e.temporary) && ownfiles::IsTemporaryOf(e.temporary, kTag, e.file),
          "a new version in the exact pattern, of its own file");
    Check(e.temporaryChangedNsec >= 0 && e.temporaryChangedNsec < 1000000000 &&
              e.fileModifiedNsec >= 0 && e.fileModifiedNsec < 1000000000,
          "nanoseconds in range");
    for (std::size_t j = 0; j < i; ++j) Check(record.entries[j].file != e.file, "each file once");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    std::string why;
    const auto record = ownfiles::DecodeRecord(bytes, kTag, kFiles, &why);
    if (!record) {
      Check(!why.empty(), "a refusal says why");
      return 0;
    }
    CheckAccepted(*record);
    Check(ownfiles::EncodeRecord(*record, kTag) == bytes, "only the canonical form is accepted");
    return 0;
  }
  TRecord record;
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(1, 2);
  for (std::size_t i = 0; i < count; ++i) {
    TRecordEntry e;
    e.kind = static_cast<TRecordEntry::Kind>(input.ConsumeIntegralInRange<int>(0, 2));
    e.file = kFiles[(i + input.ConsumeIntegralInRange<std::size_t>(0, 1)) % 2];
    e.temporary = input.ConsumeBool() ? input.ConsumeRandomLengthString(40)
                                      : "." + e.file + "." + kTag + "-" + ownfiles::RandomSuffix();
    e.temporaryInode = input.ConsumeIntegral<ino_t>();
    e.temporarySize = input.ConsumeIntegralInRange<off_t>(0, INT64_MAX);
    e.temporaryChangedSec = input.ConsumeIntegralInRange<std::int64_t>(0, INT64_MAX);
    e.temporaryChangedNsec = input.ConsumeIntegralInRange<std::int64_t>(0, 999999999);
    e.fileDevice = input.ConsumeIntegral<dev_t>();
    e.fileInode = input.ConsumeIntegral<ino_t>();
    e.fileSize = input.ConsumeIntegralInRange<off_t>(0, INT64_MAX);
    e.fileModifiedSec = input.ConsumeIntegralInRange<std::int64_t>(0, INT64_MAX);
    e.fileModifiedNsec = input.ConsumeIntegralInRange<std::int64_t>(0, 999999999);
    record.entries.push_back(e);
  }
  const std::string bytes = ownfiles::EncodeRecord(record, kTag);
  std::string why;
  const auto read = ownfiles::DecodeRecord(bytes, kTag, kFiles, &why);
  bool valid = record.entries.size() == 1 || record.entries[0].file != record.entries[1].file;
  for (const TRecordEntry& e : record.entries)
    valid = valid && ownfiles::IsTemporaryOf(e.temporary, kTag, e.file);
  Check(read.has_value() == valid, "a record written is read back exactly when it is valid");
  if (read) Check(*read == record, "a record is read back as it was written");
  return 0;
}
