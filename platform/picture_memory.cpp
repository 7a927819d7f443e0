/*
 * Builds QImages whose pixels lie in codecs::PictureMemory rather than in memory Qt allocates. The
 * size is checked first, then the memory is taken, then the image adopts it; each failure on the
 * way ends in codecs::refuseTooLarge.
 */
#include "platform/picture_memory.h"

#include <limits>
#include <memory>

#include "codecs/picture_limits.h"
#include "codecs/picture_memory.h"

namespace platform {

QImage allocateImage(qint64 width, qint64 height, QImage::Format format) {
  constexpr qint64 most = std::numeric_limits<int>::max();
  const qint64 depth = QImage::toPixelFormat(format).bitsPerPixel();
  // Dividing keeps width * depth from overflowing: at 32 bits a pixel the widest row is 2147483647
  // / 32 = 67108863 pixels.
  if (depth <= 0 || width <= 0 || height <= 0 || width > most / depth || height > most)
    codecs::refuseTooLarge(width, height);
  const qint64 bytesPerLine = (width * depth + 31) / 32 * 4;  // Qt's rows, each on 32 bits
  auto memory = std::make_unique<codecs::PictureMemory>(static_cast<std::size_t>(bytesPerLine * height));
  if (!memory->data()) codecs::refuseTooLarge(width, height);
  const auto free = [](void* held) { delete static_cast<codecs::PictureMemory*>(held); };
  QImage image(static_cast<uchar*>(memory->data()), static_cast<int>(width), static_cast<int>(height), bytesPerLine,
               format, free, memory.get());
  if (image.isNull()) codecs::refuseTooLarge(width, height);
  // Released after the null check, so memory of a refused image is still freed by the unique_ptr.
  memory.release();  // the image's now, freed with its last copy
  return image;
}

QImage allocatePicture(qint64 width, qint64 height) { return allocateImage(width, height, QImage::Format_RGBX8888); }

}  // namespace platform
