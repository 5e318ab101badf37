#pragma once

#include <cstddef>

// Memory of its own, mapped from the system, that grows in place (the system moves its pages, no
// byte is copied and no second copy exists meanwhile) and gives back pages that are no longer
// used. Its contents stay valid across growth, its address does not.
class TMappedBuffer {
 public:
  TMappedBuffer() = default;
  ~TMappedBuffer();
  TMappedBuffer(TMappedBuffer&& other) noexcept;
  TMappedBuffer& operator=(TMappedBuffer&& other) noexcept;
  TMappedBuffer(const TMappedBuffer&) = delete;
  TMappedBuffer& operator=(const TMappedBuffer&) = delete;

  char* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }

  // Makes room for at least `bytes`, keeping the contents; throws std::bad_alloc. With
  // `populate`, the new room's pages are made at once, in bulk, for contents about to fill it.
  void Reserve(std::size_t bytes, bool populate = false);
  // Gives back what lies beyond `bytes`.
  void Shrink(std::size_t bytes);
  // The whole pages within [from, to) are given back and read as zeros afterwards.
  void Discard(std::size_t from, std::size_t to);
  void Release();

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};
