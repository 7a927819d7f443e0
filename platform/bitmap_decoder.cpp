#include "platform/bitmap_decoder.h"

#include <QFileDevice>
#include <memory>

#include "codecs/bmp_layout.h"
#include "codecs/bmp_reader.h"
#include "codecs/scan_file.h"
#include "platform/device_source.h"
#include "platform/picture_memory.h"
#include "platform/pixels_of.h"

namespace platform {
namespace {

// The device's bytes from where it stands: by offset on a file's descriptor,
// which several threads may read at once, through the device otherwise.
std::unique_ptr<codecs::ByteSource> sourceOf(QIODevice& file) {
  const auto* device = qobject_cast<QFileDevice*>(&file);
  if (device != nullptr && device->handle() >= 0 && file.pos() == 0)
    return std::make_unique<codecs::FileSource>(device->handle());
  return std::make_unique<DeviceSource>(file, file.pos());
}

}  // namespace

QImage decodeBitmap(QIODevice& file) {
  const std::unique_ptr<codecs::ByteSource> source = sourceOf(file);
  const codecs::BitmapLayout layout = codecs::checkBitmapHeaders(*source);
  codecs::checkBitmapData(*source, layout);
  QImage image = allocatePicture(layout.width, layout.height);
  codecs::decodeBitmap(*source, layout, pixelsOf(image));  // detached once, before threads write into it
  return image;
}

QSize bitmapSizeOf(QIODevice& file) {
  DeviceSource source(file, file.pos());
  const codecs::BitmapLayout layout = codecs::checkBitmapHeaders(source);
  return {static_cast<int>(layout.width), static_cast<int>(layout.height)};
}

}  // namespace platform
