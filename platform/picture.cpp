#include "platform/picture.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/messages.h"
#include "platform/metafile_decoder.h"
#include "platform/raster_decoder.h"
#include "platform/raster_headers.h"
#include "segmentation/copy_pixels.h"

namespace platform {
namespace {

// One counter for all pictures, so that a pane never mistakes another
// picture's content for the one it has a scaled copy of.
std::uint64_t nextGeneration() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

GraphicKind kindOfFile(const QString& fileName) {
  const QString extension = QFileInfo(fileName).suffix();
  for (const PictureKind& entry : pictureKinds)
    if (extension.compare(QLatin1String(entry.extension), Qt::CaseInsensitive) == 0) return entry.kind;
  throw EInvalidGraphic(QString(messages::unknownExtension).arg(extension).toStdString());
}

QString fullPath(const QString& fileName) { return QFileInfo(fileName).absoluteFilePath(); }

[[noreturn]] void failOpening(const QString& fileName, const QString& reason) {
  throw EFOpenError(QString(messages::cannotOpenFile).arg(fullPath(fileName), reason).toStdString());
}

// Opens for reading. Anything but a regular file (a folder, a pipe, a device)
// is refused here, since reading one could block or never end.
void openForReading(QFile& file) {
  const QFileInfo info(file.fileName());
  if (info.isDir()) failOpening(file.fileName(), QString::fromLocal8Bit(std::strerror(EISDIR)));
  if (info.exists() && !info.isFile()) failOpening(file.fileName(), QStringLiteral("Not a regular file"));
  if (!file.open(QIODevice::ReadOnly)) failOpening(file.fileName(), file.errorString());
}

// Icons and metafiles are kept as the bytes they were read from.
constexpr qint64 maxKeptFileBytes = qint64{256} << 20;

QByteArray readWhole(QFile& file) {
  if (file.size() > maxKeptFileBytes)
    throw EOutOfResources(QString(messages::fileTooLarge).arg(fullPath(file.fileName())).toStdString());
  QByteArray bytes = file.read(file.size());
  if (bytes.size() != file.size()) throw EReadError(messages::streamReadError);
  return bytes;
}

// A BMP file of 24 bits a pixel, rows bottom-up, written row by row so that a
// large bitmap is not copied whole on the way.
bool writeBitmapFile(QIODevice& out, const QImage& image) {
  using namespace raster_headers;
  using little_endian::put16, little_endian::put32;
  const qint64 width = image.width();
  const qint64 height = image.height();
  const qint64 rowBytes = (width * 3 + 3) / 4 * 4;
  const qint64 headersSize = FileHeader::length + InfoHeader::length;
  const qint64 fileSize = headersSize + rowBytes * height;
  constexpr std::uint32_t pixelsPerMetre = 3780;  // 96 pixels per inch

  QByteArray fileHeader(FileHeader::length, '\0');
  fileHeader[FileHeader::bfType] = 'B';
  fileHeader[FileHeader::bfType + 1] = 'M';
  put32(fileHeader, FileHeader::bfSize, static_cast<quint32>(fileSize));
  put32(fileHeader, FileHeader::bfOffBits, static_cast<quint32>(headersSize));
  QByteArray info(InfoHeader::length, '\0');
  put32(info, InfoHeader::biSize, InfoHeader::length);
  put32(info, InfoHeader::biWidth, static_cast<quint32>(width));
  put32(info, InfoHeader::biHeight, static_cast<quint32>(height));
  put16(info, InfoHeader::biPlanes, 1);
  put16(info, InfoHeader::biBitCount, 24);
  put32(info, InfoHeader::biCompression, biRgb);
  put32(info, InfoHeader::biSizeImage, static_cast<quint32>(rowBytes * height));
  put32(info, InfoHeader::biXPelsPerMeter, pixelsPerMetre);
  put32(info, InfoHeader::biYPelsPerMeter, pixelsPerMetre);
  if (out.write(fileHeader + info) != headersSize) return false;

  QByteArray row(rowBytes, '\0');
  for (qint64 y = height - 1; y >= 0; --y) {
    const uchar* pixel = image.constScanLine(static_cast<int>(y));  // R, G, B, X
    char* target = row.data();
    for (qint64 x = 0; x < width; ++x, pixel += 4, target += 3) {
      target[0] = static_cast<char>(pixel[2]);
      target[1] = static_cast<char>(pixel[1]);
      target[2] = static_cast<char>(pixel[0]);
    }
    if (out.write(row) != rowBytes) return false;
  }
  return true;
}

}  // namespace

int TPicture::Width() const { return image_.width(); }
int TPicture::Height() const { return image_.height(); }

void TPicture::LoadFromFile(const QString& fileName) {
  const GraphicKind kind = kindOfFile(fileName);
  QFile file(fileName);
  openForReading(file);

  // Everything is read into a new picture first: a failure leaves this one as it was.
  TPicture loaded;
  loaded.kind_ = kind;
  switch (kind) {
    case GraphicKind::None:
      break;
    case GraphicKind::Bitmap:
      loaded.image_ = decodeBitmap(file);
      break;
    case GraphicKind::Icon: {
      loaded.source_ = readWhole(file);
      QBuffer buffer(&loaded.source_);
      buffer.open(QIODevice::ReadOnly);
      loaded.image_ = decodeIcon(buffer);
      break;
    }
    case GraphicKind::Metafile: {
      loaded.source_ = readWhole(file);
      RenderedMetafile rendered = decodeMetafile(loaded.source_);
      loaded.image_ = std::move(rendered.image);
      loaded.enhanced_ = rendered.enhanced;
      break;
    }
  }
  loaded.generation_ = nextGeneration();
  *this = std::move(loaded);
}

void TPicture::SaveToFile(const QString& fileName) const {
  if (empty()) return;
  // Written beside the target and renamed over it only when complete, so a
  // failure leaves any earlier file of that name as it was.
  QSaveFile out(fileName);
  if (!out.open(QIODevice::WriteOnly))
    throw EFCreateError(
        QString(messages::cannotCreateFile).arg(fullPath(fileName), out.errorString()).toStdString());
  const bool written = kind_ == GraphicKind::Bitmap ? writeBitmapFile(out, image_)
                                                     : out.write(source_) == source_.size();
  if (!written) {
    out.cancelWriting();
    throw EWriteError(messages::streamWriteError);
  }
  if (!out.commit()) throw EWriteError(messages::streamWriteError);
}

QString TPicture::fileExtension() const {
  switch (kind_) {
    case GraphicKind::Icon:
      return QStringLiteral(".ico");
    case GraphicKind::Metafile:
      return enhanced_ ? QStringLiteral(".emf") : QStringLiteral(".wmf");
    case GraphicKind::None:
    case GraphicKind::Bitmap:
      break;
  }
  return QStringLiteral(".bmp");
}

segmentation::ConstSurface pixelsOf(const QImage& image) {
  return {reinterpret_cast<const segmentation::PixelWord*>(image.constBits()), image.width(), image.height(),
          image.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(segmentation::PixelWord))};
}

segmentation::Surface pixelsOf(QImage& image) {
  return {reinterpret_cast<segmentation::PixelWord*>(image.bits()), image.width(), image.height(),
          image.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(segmentation::PixelWord))};
}

QImage& TPicture::mutableBitmap() {
  // A shared bitmap gets its own copy, made on several threads: QImage's own
  // detach copies a large picture on one.
  if (!image_.isNull() && !image_.isDetached()) {
    QImage own(image_.size(), image_.format());
    if (own.isNull()) refuseTooLarge(image_.width(), image_.height());
    segmentation::copyPixels(pixelsOf(std::as_const(image_)), pixelsOf(own));
    image_ = std::move(own);
  }
  generation_ = nextGeneration();
  return image_;
}

void TPicture::assignReusingMemory(const TPicture& other) {
  const bool sameShape = kind_ == GraphicKind::Bitmap && other.kind_ == GraphicKind::Bitmap &&
                         image_.size() == other.image_.size() && image_.format() == other.image_.format();
  if (!sameShape || !image_.isDetached() || image_.constBits() == other.image_.constBits()) {
    *this = other;
    return;
  }
  segmentation::copyPixels(pixelsOf(other.image_), pixelsOf(mutableBitmap()));
}

void TPicture::setBitmap(QImage image) {
  if (image.format() != QImage::Format_RGBX8888) image.convertTo(QImage::Format_RGBX8888);
  kind_ = GraphicKind::Bitmap;
  image_ = std::move(image);
  source_.clear();
  enhanced_ = false;
  generation_ = nextGeneration();
}

}  // namespace platform
