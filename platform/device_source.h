#pragma once

#include <QIODevice>
#include <QImage>

#include "codecs/byte_source.h"

// Picture files read from Qt's devices.
namespace platform {

// A device's bytes from `start` on, as the codecs' readers take them.
class DeviceSource : public codecs::ByteSource {
 public:
  DeviceSource(QIODevice& device, qint64 start) : device_(device), start_(start) {}
  std::int64_t size() const override { return device_.size() - start_; }
  void readAt(std::int64_t offset, void* into, std::int64_t size) override;

 private:
  QIODevice& device_;
  qint64 start_;
};

// Qt's own reader of `format`, told not to guess another from the content.
QImage readWithQt(QIODevice& device, const char* format);

}  // namespace platform
