#include "codecs/picture_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "codecs/picture_limits.h"

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>  // no-op macros unless built with AddressSanitizer
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace codecs {
namespace {

constexpr std::size_t cacheLine = 64;
// Blocks start on a huge page and are whole huge pages, so that all of a
// block can be huge pages.
constexpr std::size_t hugePage = std::size_t{2} << 20;

std::size_t roundedUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

struct Block {
  void* data;
  std::size_t capacity;
};

// A fresh block from the system, or none.
Block mapBlock(std::size_t capacity) {
  const std::size_t mapped = capacity + hugePage;
  void* const start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return {nullptr, 0};
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t aligned = roundedUp(begin, hugePage);
  if (aligned > begin) munmap(start, aligned - begin);
  if (const std::size_t tail = begin + mapped - (aligned + capacity); tail > 0)
    munmap(reinterpret_cast<void*>(aligned + capacity), tail);
  void* const data = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(data, capacity, MADV_HUGEPAGE);  // only a wish: where it is refused, nothing changes
#endif
  return {data, capacity};
}

void unmapBlock(const Block& block) {
  ASAN_UNPOISON_MEMORY_REGION(block.data, block.capacity);  // the system may map the addresses again
  munmap(block.data, block.capacity);
}

class Pool {
 public:
  // A kept block for `capacity` bytes, wasting at most a quarter of it, the
  // smallest such; none when no kept block fits.
  Block take(std::size_t capacity) {
    const std::lock_guard lock(mutex_);
    auto best = kept_.end();
    for (auto block = kept_.begin(); block != kept_.end(); ++block) {
      if (block->capacity < capacity || block->capacity > capacity + capacity / 4) continue;
      if (best == kept_.end() || block->capacity < best->capacity) best = block;
    }
    if (best == kept_.end()) return {nullptr, 0};
    const Block block = *best;
    kept_.erase(best);
    keptBytes_ -= block.capacity;
    return block;
  }

  // Keeps `block`, handing the oldest kept blocks back to the system while
  // more than the bound would be kept.
  void give(const Block& block) {
    ASAN_POISON_MEMORY_REGION(block.data, block.capacity);  // a use after the picture went is caught
    std::vector<Block> dropped;
    {
      const std::lock_guard lock(mutex_);
      if (block.capacity > bound_) {
        dropped.push_back(block);
      } else {
        while (keptBytes_ + block.capacity > bound_) {
          dropped.push_back(kept_.front());
          keptBytes_ -= kept_.front().capacity;
          kept_.pop_front();
        }
        kept_.push_back(block);
        keptBytes_ += block.capacity;
      }
    }
    for (const Block& old : dropped) unmapBlock(old);  // outside the lock: unmapping takes a while
  }

  std::size_t keptBytes() {
    const std::lock_guard lock(mutex_);
    return keptBytes_;
  }

  const std::size_t bound_ = [] {
    constexpr std::int64_t most = std::int64_t{2} << 30;
    return static_cast<std::size_t>(std::min(most, physicalMemoryBytes().value_or(most) / 8));
  }();

 private:
  std::mutex mutex_;
  std::deque<Block> kept_;  // the oldest first
  std::size_t keptBytes_ = 0;
};

// Never destroyed: pictures may go after the program's static objects.
Pool& pool() {
  static Pool* const shared = new Pool;
  return *shared;
}

}  // namespace

std::size_t poolBoundBytes() { return pool().bound_; }

std::size_t pooledBytes() { return pool().keptBytes(); }

PictureMemory::PictureMemory(std::size_t bytes) {
  // Beyond any address space, and the rounding below must not wrap.
  if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() / 4) return;
  if (bytes < pooledPictureBytes) {
    data_ = std::aligned_alloc(cacheLine, roundedUp(bytes, cacheLine));
    if (data_) size_ = bytes;
    return;
  }
  const std::size_t capacity = roundedUp(bytes, hugePage);
  Block block = pool().take(capacity);
  if (!block.data) block = mapBlock(capacity);
  if (!block.data) return;
  ASAN_UNPOISON_MEMORY_REGION(block.data, bytes);
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(block.data) + bytes, block.capacity - bytes);
  data_ = block.data;
  size_ = bytes;
  capacity_ = block.capacity;
}

PictureMemory::~PictureMemory() { release(); }

PictureMemory::PictureMemory(PictureMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PictureMemory& PictureMemory::operator=(PictureMemory&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void PictureMemory::release() noexcept {
  if (!data_) return;
  if (capacity_ == 0) {
    std::free(data_);
  } else {
    pool().give({data_, capacity_});
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

}  // namespace codecs
