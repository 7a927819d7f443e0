#include "platform/scan_file.h"

#include <QFileInfo>
#include <QImage>

#include "codecs/picture_limits.h"
#include "platform/bitmap_decoder.h"
#include "platform/file_io.h"
#include "platform/picture_memory.h"
#include "platform/pixels_of.h"

namespace platform {

ScanFile::ScanFile(const QString& fileName) : fileName_(fileName), file_(fileName) {
  const std::optional<codecs::ScanKind> kind =
      codecs::scanKindOfExtension(QFileInfo(fileName).suffix().toStdString());
  if (!kind) return;
  openForReading(file_);
  source_ = std::make_unique<DeviceSource>(file_, 0);
  reader_ = codecs::openScan(*kind, *source_, codecs::Limits{.maxPixels = codecs::maxPicturePixels()});
}

ScanFile::~ScanFile() = default;

int ScanFile::PageCount() const { return reader_ ? reader_->pageCount() : 1; }

QSize ScanFile::PageSize(int page) {
  if (reader_) {
    const codecs::PageInfo info = reader_->page(page);
    return {info.width, info.height};
  }
  QFile file(fileName_);
  openForReading(file);
  if (QFileInfo(fileName_).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0) return bitmapSizeOf(file);
  return {};  // an icon or a metafile: known only once it is read
}

TPicture ScanFile::Page(int page) {
  TPicture picture;
  if (!reader_) {
    picture.LoadFromFile(fileName_);
    return picture;
  }
  const codecs::PageInfo info = reader_->page(page);
  QImage image = allocatePicture(info.width, info.height);
  reader_->decode(page, pixelsOf(image));
  picture.SetBitmap(std::move(image));
  picture.SetResolution(info.resolution);
  return picture;
}

}  // namespace platform
