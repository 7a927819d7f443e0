/*
 * Reads byte ranges or whole pictures from a Qt device, moving its position.
 */
#include "platform/device_source.h"

#include <QImageReader>

#include "platform/exceptions.h"
#include "platform/messages.h"

namespace platform {

void DeviceSource::readAt(std::int64_t offset, void* into, std::int64_t size) {
  // A short read throws as well, so a normal return means all `size` bytes arrived.
  if (!device_.seek(start_ + offset) || device_.read(static_cast<char*>(into), size) != size)
    throw EReadError(messages::streamReadError);
}

QImage readWithQt(QIODevice& device, const char* format) {
  QImageReader reader(&device, format);
  reader.setDecideFormatFromContent(false);
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

}  // namespace platform
