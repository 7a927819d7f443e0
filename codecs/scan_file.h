#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "codecs/byte_source.h"
#include "codecs/file_io.h"
#include "codecs/scan_reader.h"
#include "foundation/surface.h"

namespace codecs {

// An open file's bytes, read by offset (several threads may read at once).
class FileSource : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  std::int64_t size() const override;
  void readAt(std::int64_t offset, void* into, std::int64_t size) override;
  bool readsConcurrently() const override { return true; }
  std::optional<FileIdentity> identity() const override;

 private:
  int fd_;
};

// A scan file opened for its pages: a PNG, TIFF or JPEG file (by extension,
// in any letter case), opened and its headers read by its reader, the pages'
// sizes checked against maxPicturePixels(). A file of any other name is not
// opened here (hasReader() false): the picture loader reads it. Every
// failure throws the picture files' errors with their messages.
class ScanFile {
 public:
  // `path` is the system's bytes of the name.
  explicit ScanFile(const std::string& path);
  // A scan of the given kind over bytes that outlive this.
  ScanFile(ByteSource& source, ScanKind kind);
  ~ScanFile();
  ScanFile(const ScanFile&) = delete;
  ScanFile& operator=(const ScanFile&) = delete;

  bool hasReader() const { return reader_ != nullptr; }
  // 1 for a file without a reader.
  int pageCount() const;
  // With a reader only, as ScanReader's.
  PageInfo page(int index);
  void decode(int index, const foundation::Surface& picture);

 private:
  std::unique_ptr<InputFile> file_;
  std::unique_ptr<FileSource> source_;
  std::unique_ptr<ScanReader> reader_;
};

}  // namespace codecs
