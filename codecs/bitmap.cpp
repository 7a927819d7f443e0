/*
 * Allocates, copies and fills bitmaps in plain memory, and hands their pixels to the BMP writer
 * with a descriptor as the target. The sized constructor does the checking for the copies and for
 * decodePage, which both build on it.
 */
#include "codecs/bitmap.h"

#include <cstdint>
#include <limits>

#include "codecs/bmp_writer.h"
#include "codecs/file_io.h"
#include "codecs/picture_limits.h"
#include "foundation/copy_pixels.h"

namespace codecs {

Bitmap::Bitmap(std::int32_t width, std::int32_t height) {
  if (width < 0 || height < 0) refuseTooLarge(width, height);
  const auto words = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  // The product of two non-negative 32-bit sizes fits 64 bits. Dividing the limit, rather than
  // multiplying the words, keeps this test from overflowing itself.
  if (words > std::numeric_limits<std::size_t>::max() / sizeof(foundation::PixelWord)) refuseTooLarge(width, height);
  const std::size_t bytes = static_cast<std::size_t>(words) * sizeof(foundation::PixelWord);
  memory_ = PictureMemory(bytes);
  // A picture without pixels needs no memory, so a null pointer counts as failure only when bytes
  // were asked for.
  if (bytes > 0 && !memory_.data()) refuseTooLarge(width, height);
  width_ = width;
  height_ = height;
}

Bitmap::Bitmap(const Bitmap& other) : Bitmap(other, {}) {}

Bitmap::Bitmap(const Bitmap& other, const foundation::RowCopied& copied) : Bitmap(other.width_, other.height_) {
  foundation::copyPixels(other.pixels(), pixels(), copied);
  resolution_ = other.resolution_;
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  // The copy is complete before the move replaces anything, so a failed allocation leaves this
  // bitmap as it was.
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

}  // namespace codecs
