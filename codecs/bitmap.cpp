#include "codecs/bitmap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "codecs/bmp_writer.h"
#include "codecs/file_io.h"
#include "codecs/picture_limits.h"
#include "foundation/copy_pixels.h"

namespace codecs {
namespace {

constexpr std::size_t alignment = 64;  // a cache line

}  // namespace

void Bitmap::Free::operator()(foundation::PixelWord* bits) const { std::free(bits); }

Bitmap::Bitmap(std::int32_t width, std::int32_t height) {
  if (width < 0 || height < 0) refuseTooLarge(width, height);
  const auto words = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::size_t bytes = (words * sizeof(foundation::PixelWord) + alignment - 1) / alignment * alignment;
  if (bytes > 0) {
    bits_.reset(static_cast<foundation::PixelWord*>(std::aligned_alloc(alignment, bytes)));
    if (!bits_) refuseTooLarge(width, height);
    preferHugePages(bits_.get(), bytes);
  }
  width_ = width;
  height_ = height;
}

Bitmap::Bitmap(const Bitmap& other) : Bitmap(other.width_, other.height_) {
  foundation::copyPixels(other.pixels(), pixels());
  resolution_ = other.resolution_;
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this != &other) *this = Bitmap(other);
  return *this;
}

Bitmap decodePage(ScanReader& reader, int index) {
  const PageInfo info = reader.page(index);
  Bitmap bitmap(info.width, info.height);
  reader.decode(index, bitmap.pixels());
  bitmap.setResolution(info.resolution);
  return bitmap;
}

bool writeBitmapFile(int fd, const foundation::ConstSurface& pixels, const std::optional<Resolution>& resolution) {
  return writeBitmap(pixels, [fd](const void* bytes, std::size_t size) { return writeAll(fd, bytes, size); },
                     resolution);
}

void preferHugePages(void* bits, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::size_t large = std::size_t{64} << 20;  // surely a mapping of its own, not the heap
  if (bytes < large) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(bits) + page - 1) / page * page;
  const auto end = reinterpret_cast<std::uintptr_t>(bits) + bytes;
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)bits;
  (void)bytes;
#endif
}

}  // namespace codecs
