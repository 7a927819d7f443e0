#pragma once

#include <cstddef>

// Memory for pictures' pixels, Qt-free, for the batch's bitmaps and the
// window's images alike.
//
// A large picture's memory comes straight from the system, asking for huge
// pages, and goes back to a pool shared by all threads when the picture goes
// (at most poolBoundBytes kept, the oldest blocks handed back to the system
// first). The next picture of about its size takes a pooled block as it
// is: a batch job's later pages and a work picture's copy then cost no page
// faults and no clearing of fresh pages by the system. Small pictures come
// from the heap, which keeps its own memory.
namespace codecs {

class PictureMemory {
 public:
  PictureMemory() = default;  // none
  // `bytes` of undefined content aligned to a cache line; none (data() null)
  // when the system refuses them or they are beyond any address space.
  explicit PictureMemory(std::size_t bytes);
  ~PictureMemory();
  PictureMemory(PictureMemory&& other) noexcept;
  PictureMemory& operator=(PictureMemory&& other) noexcept;
  PictureMemory(const PictureMemory&) = delete;
  PictureMemory& operator=(const PictureMemory&) = delete;

  void* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void release() noexcept;

  void* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // 0 for the heap's memory
};

// Pictures of this size and more take their memory from the system and the pool.
inline constexpr std::size_t pooledPictureBytes = std::size_t{4} << 20;
// The most the pool keeps: 2 GiB, and no more than an eighth of the machine's memory.
std::size_t poolBoundBytes();
// The bytes the pool keeps now, handed out to no picture.
std::size_t pooledBytes();

}  // namespace codecs
