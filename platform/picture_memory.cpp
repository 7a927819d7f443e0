#include "platform/picture_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <mutex>
#include <vector>

#include "codecs/picture_limits.h"

namespace platform {
namespace {

// Pictures this large get memory of their own, in huge pages where the
// system gives them, and hand it back to a small pool when they go, so that
// the next picture of about the size (a batch's next page) takes it as it is:
// fresh memory costs the system a page fault and the clearing of every page.
constexpr qsizetype large = qsizetype{64} << 20;
constexpr std::size_t hugePage = std::size_t{2} << 20;
// What the pool keeps at most: a few pictures for each job at once.
constexpr std::size_t keptAtMost = std::size_t{2} << 30;

struct Block {
  void* bits;
  std::size_t bytes;
};

class Pool {
 public:
  // A block of at least `bytes`, at most a quarter more, if one is free: the
  // one given back last, whose pages are the likeliest still in the cache.
  Block take(std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    for (auto block = free_.rbegin(); block != free_.rend(); ++block) {
      if (block->bytes >= bytes && block->bytes - bytes <= bytes / 4) {
        const Block taken = *block;
        kept_ -= taken.bytes;
        free_.erase(std::next(block).base());
        return taken;
      }
    }
    return {nullptr, 0};
  }

  void give(Block block) {
    {
      const std::lock_guard lock(mutex_);
      while (!free_.empty() && kept_ + block.bytes > keptAtMost) {  // the oldest go first
        std::free(free_.front().bits);
        kept_ -= free_.front().bytes;
        free_.erase(free_.begin());
      }
      if (kept_ + block.bytes <= keptAtMost) {
        free_.push_back(block);
        kept_ += block.bytes;
        return;
      }
    }
    std::free(block.bits);
  }

 private:
  std::mutex mutex_;
  std::vector<Block> free_;
  std::size_t kept_ = 0;
};

Pool& pool() {
  static Pool* const shared = new Pool;  // never destroyed: pictures may outlive static destruction
  return *shared;
}

struct Held {
  Block block;
};

void giveBack(void* info) {
  auto* held = static_cast<Held*>(info);
  pool().give(held->block);
  delete held;
}

std::size_t roundedUp(std::size_t bytes) { return (bytes + hugePage - 1) / hugePage * hugePage; }

// A large picture in a pooled block; a null image when the block cannot be had.
QImage pooledImage(qint64 width, qint64 height, QImage::Format format, qsizetype bytesPerLine) {
  const std::size_t bytes = roundedUp(static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height));
  Block block = pool().take(bytes);
  if (block.bits == nullptr) {
    block = {std::aligned_alloc(hugePage, bytes), bytes};
    if (block.bits == nullptr) return {};
#ifdef MADV_HUGEPAGE
    madvise(block.bits, bytes, MADV_HUGEPAGE);  // only a wish: refused, nothing changes
#endif
  }
  auto* held = new Held{block};
  QImage image(static_cast<uchar*>(block.bits), static_cast<int>(width), static_cast<int>(height), bytesPerLine,
               format, giveBack, held);
  if (image.isNull()) giveBack(held);
  return image;
}

}  // namespace

QImage allocateImage(qint64 width, qint64 height, QImage::Format format) {
  const int depth = QImage::toPixelFormat(format).bitsPerPixel();
  const bool fits = width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX;
  const qint64 bytesPerLine = fits ? (width * depth + 31) / 32 * 4 : 0;
  QImage image;
  if (fits && height <= std::numeric_limits<qsizetype>::max() / bytesPerLine && bytesPerLine * height >= large) {
    image = pooledImage(width, height, format, static_cast<qsizetype>(bytesPerLine));
  } else {
    image = QImage(static_cast<int>(width), static_cast<int>(height), format);
  }
  if (image.isNull()) codecs::refuseTooLarge(width, height);
  return image;
}

QImage allocatePicture(qint64 width, qint64 height) { return allocateImage(width, height, QImage::Format_RGBX8888); }

}  // namespace platform
