#pragma once

#include <QIODevice>
#include <QSize>
#include <QString>
#include <memory>

#include "codecs/scan_reader.h"
#include "platform/device_source.h"
#include "platform/file_io.h"
#include "platform/picture.h"

namespace platform {

// The extensions that scans come in, as the scan dialog's filter and the
// batch's folders take them.
inline constexpr const char* scanFileExtensions[] = {"png", "tif", "tiff", "jpg", "jpeg", "bmp"};

// A scan file opened for its pages. PNG, TIFF and JPEG files (by extension,
// in any letter case) are read by the codecs' readers, each page into a
// bitmap picture with the file's resolution; any other file is the one page
// that TPicture::LoadFromFile reads, with the loader's kinds and messages.
// Every failure throws the picture files' errors with their messages.
class ScanFile {
 public:
  explicit ScanFile(const QString& fileName);
  // A scan of the given kind in a file already opened for reading, which
  // outlives this.
  ScanFile(QIODevice& file, codecs::ScanKind kind);
  ~ScanFile();
  ScanFile(const ScanFile&) = delete;
  ScanFile& operator=(const ScanFile&) = delete;

  int PageCount() const;
  // A scan page's size from its headers alone, checked as reading it checks
  // it; empty for a file that the loader reads.
  QSize PageSize(int page);
  TPicture Page(int page);

 private:
  void openReader(QIODevice& file, codecs::ScanKind kind);

  QString fileName_;
  InputFile file_;  // when opened by name
  std::unique_ptr<DeviceSource> source_;
  std::unique_ptr<codecs::ScanReader> reader_;  // none: the loader reads the file
};

}  // namespace platform
