/*
 * Hands out the pages of a scan as TPicture objects. Where the codecs have a reader, a page is
 * decoded straight into a fresh QImage; otherwise the picture loader opens the file by its name.
 */
#include "platform/scan_file.h"

#include <QFile>
#include <QImage>

#include "platform/picture_memory.h"
#include "platform/pixels_of.h"

namespace platform {

ScanFile::ScanFile(const QString& fileName)
    : fileName_(fileName), scan_(std::make_unique<codecs::ScanFile>(QFile::encodeName(fileName).toStdString())) {}

// The scan reads through *device_, so device_ has to stay declared before scan_: built first,
// destroyed last.
ScanFile::ScanFile(QIODevice& file, codecs::ScanKind kind)
    : device_(std::make_unique<DeviceSource>(file, 0)), scan_(std::make_unique<codecs::ScanFile>(*device_, kind)) {}

ScanFile::~ScanFile() = default;

QSize ScanFile::PageSize(int page) {
  if (!scan_->hasReader()) return {};  // known only once the loader has read it
  const codecs::PageInfo info = scan_->page(page);
  return {info.width, info.height};
}

TPicture ScanFile::Page(int page) {
  TPicture picture;
  if (!scan_->hasReader()) {
    picture.LoadFromFile(fileName_);
    return picture;
  }
  const codecs::PageInfo info = scan_->page(page);
  QImage image = allocatePicture(info.width, info.height);
  // The image has one owner here, so the writable pixelsOf detaches without copying.
  scan_->decode(page, pixelsOf(image));
  picture.SetBitmap(std::move(image));
  picture.SetResolution(info.resolution);
  return picture;
}

}  // namespace platform
