/*
 * Serves a scan's pages along one of two paths, fixed at construction: a set reader_ decodes them,
 * while a null one leaves the file to TPicture's loader. The page methods choose by testing
 * reader_.
 */
#include "platform/scan_file.h"

#include <QFileInfo>
#include <QImage>

#include "codecs/picture_limits.h"
#include "platform/file_io.h"
#include "platform/picture_memory.h"
#include "platform/pixels_of.h"

namespace platform {

ScanFile::ScanFile(const QString& fileName) : fileName_(fileName), file_(fileName) {
  const std::optional<codecs::ScanKind> kind =
      codecs::scanKindOfExtension(QFileInfo(fileName).suffix().toStdString());
  // Leaves reader_ null and file_ unopened, so a missing file goes unnoticed here; Page has the
  // loader open it by name.
  if (!kind) return;
  openForReading(file_);
  openReader(file_, *kind);
}

ScanFile::ScanFile(QIODevice& file, codecs::ScanKind kind) : file_(QString()) { openReader(file, kind); }

void ScanFile::openReader(QIODevice& file, codecs::ScanKind kind) {
  // The reader is handed *source_, so the source is made first; declared before reader_, it is
  // also destroyed after it.
  source_ = std::make_unique<DeviceSource>(file, 0);
  reader_ = codecs::openScan(kind, *source_, codecs::Limits{.maxPixels = codecs::maxPicturePixels()});
}

ScanFile::~ScanFile() = default;

int ScanFile::PageCount() const { return reader_ ? reader_->pageCount() : 1; }

QSize ScanFile::PageSize(int page) {
  if (reader_) {
    const codecs::PageInfo info = reader_->page(page);
    return {info.width, info.height};
  }
  return {};  // known only once the loader has read it
}

TPicture ScanFile::Page(int page) {
  TPicture picture;
  // The page number plays no part on this path.
  if (!reader_) {
    picture.LoadFromFile(fileName_);
    return picture;
  }
  const codecs::PageInfo info = reader_->page(page);
  QImage image = allocatePicture(info.width, info.height);
  // Decoding writes into the image's own pixels, so the image must already have the page's size.
  reader_->decode(page, pixelsOf(image));
  picture.SetBitmap(std::move(image));
  picture.SetResolution(info.resolution);
  return picture;
}

}  // namespace platform
