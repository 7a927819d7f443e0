#pragma once

#include <QIODevice>
#include <QSize>
#include <QString>
#include <memory>

#include "codecs/scan_file.h"
#include "platform/device_source.h"
#include "platform/picture.h"

namespace platform {

// codecs::ScanFile with its pages as pictures: each page of a PNG, TIFF or
// JPEG file a bitmap picture with the file's resolution; any other file the
// one page that TPicture::LoadFromFile reads, with the loader's kinds and
// messages.
class ScanFile {
 public:
  explicit ScanFile(const QString& fileName);
  // A scan of the given kind in a file already opened for reading, which
  // outlives this.
  ScanFile(QIODevice& file, codecs::ScanKind kind);
  ~ScanFile();
  ScanFile(const ScanFile&) = delete;
  ScanFile& operator=(const ScanFile&) = delete;

  int PageCount() const { return scan_->pageCount(); }
  // A scan page's size from its headers alone, checked as reading it checks
  // it; empty for a file that the loader reads.
  QSize PageSize(int page);
  TPicture Page(int page);

 private:
  QString fileName_;
  std::unique_ptr<DeviceSource> device_;  // when opened on a device
  std::unique_ptr<codecs::ScanFile> scan_;
};

}  // namespace platform
