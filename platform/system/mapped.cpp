/*
 * Implements TMappedBuffer on anonymous private mappings. Reserve maps or remaps to a page-rounded
 * size, Shrink and Release give memory back, and Discard drops whole pages inside the mapping.
 * data_ and capacity_ describe the current mapping, or are null and zero when there is none.
 */
#include "mapped.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {

// 2 << 20 is 2 MiB; only mappings at least this large are advised toward huge pages.
constexpr std::size_t kHugePage = 2 << 20;

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t RoundUp(std::size_t bytes) {
  const std::size_t page = PageSize();
  // With 4096-byte pages, 5000 rounds to 8192 and 0 stays 0.
  return (bytes + page - 1) / page * page;
}

}  // namespace

TMappedBuffer::~TMappedBuffer() { Release(); }

TMappedBuffer::TMappedBuffer(TMappedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

TMappedBuffer& TMappedBuffer::operator=(TMappedBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void TMappedBuffer::Reserve(std::size_t bytes, bool populate) {
  if (bytes <= capacity_) return;
  // Keeps RoundUp's bytes + page - 1 from overflowing.
  if (bytes > SIZE_MAX - PageSize()) throw std::bad_alloc();
  const std::size_t size = RoundUp(bytes);
  void* p = data_ ? mremap(data_, capacity_, size, MREMAP_MAYMOVE)
                  : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  if (size >= kHugePage) madvise(p, size, MADV_HUGEPAGE);
  // Pages made one fault at a time cost more than the copy that fills them.
  if (populate) madvise(static_cast<char*>(p) + capacity_, size - capacity_, MADV_POPULATE_WRITE);
  data_ = static_cast<char*>(p);
  capacity_ = size;
}

void TMappedBuffer::Shrink(std::size_t bytes) {
  const std::size_t size = RoundUp(bytes);
  if (size >= capacity_) return;
  if (size == 0) {
    Release();
    return;
  }
  // Shrinking never moves the mapping, so it cannot fail for want of memory.
  void* p = mremap(data_, capacity_, size, 0);
  // On failure, the old mapping and capacity stay as they were.
  if (p == MAP_FAILED) return;
  capacity_ = size;
}

void TMappedBuffer::Discard(std::size_t from, std::size_t to) {
  if (to > capacity_) to = capacity_;
  // From rounds up and to rounds down, so partly used pages are kept: from 100 and to 9000 with
  // 4096-byte pages discard only [4096, 8192).
  const std::size_t first = RoundUp(from);
  const std::size_t last = to / PageSize() * PageSize();
  if (first < last) madvise(data_ + first, last - first, MADV_DONTNEED);
}

void TMappedBuffer::Release() {
  if (data_) munmap(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
}
