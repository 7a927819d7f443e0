#include "platform/picture_memory.h"

#include <cstddef>

#include "codecs/bitmap.h"
#include "codecs/picture_limits.h"

namespace platform {

QImage allocateImage(qint64 width, qint64 height, QImage::Format format) {
  QImage image(static_cast<int>(width), static_cast<int>(height), format);
  if (image.isNull()) codecs::refuseTooLarge(width, height);
  codecs::preferHugePages(image.bits(), static_cast<std::size_t>(image.sizeInBytes()));
  return image;
}

QImage allocatePicture(qint64 width, qint64 height) { return allocateImage(width, height, QImage::Format_RGBX8888); }

}  // namespace platform
