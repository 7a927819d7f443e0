/*
 * Allocates images and, for large ones, asks the kernel for huge pages before any pixel is
 * written, since the page faults come with the first writes.
 */
#include "platform/picture_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "codecs/picture_limits.h"

namespace platform {
namespace {

void preferHugePages(QImage& image) {
#ifdef MADV_HUGEPAGE
  constexpr qsizetype large = qsizetype{64} << 20;  // surely a mapping of its own, not the heap
  if (image.sizeInBytes() < large) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // madvise needs a page-aligned start, so the address is rounded up, never down into memory
  // before the pixels: with 4096-byte pages, 8208 becomes 12288.
  const auto begin = (reinterpret_cast<std::uintptr_t>(image.bits()) + page - 1) / page * page;
  const auto end = reinterpret_cast<std::uintptr_t>(image.bits()) + static_cast<std::uintptr_t>(image.sizeInBytes());
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // only a wish: refused, nothing changes
#else
  (void)image;
#endif
}

}  // namespace

QImage allocateImage(qint64 width, qint64 height, QImage::Format format) {
  QImage image(static_cast<int>(width), static_cast<int>(height), format);
  if (image.isNull()) codecs::refuseTooLarge(width, height);
  preferHugePages(image);
  return image;
}

QImage allocatePicture(qint64 width, qint64 height) { return allocateImage(width, height, QImage::Format_RGBX8888); }

}  // namespace platform
