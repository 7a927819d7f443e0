/*
 * Holds a pane's picture: loads it through the decoder for its kind, saves it in that kind's
 * format, and shares pixels between copies until one is written. Bitmaps are saved from their
 * pixels, icons and metafiles from the bytes kept at loading. Fills may wait in pending_ while the
 * pixels beneath stay shared; Bitmap() carries them out, so code reading image_ directly sees the
 * pixels without them. Changes of content take a new generation, while carrying out pending fills
 * keeps the old one, since the picture looks the same.
 */
#include "platform/picture.h"

#include <atomic>
#include <cstddef>
#include <utility>

#include <QBuffer>
#include <QFile>

#include "codecs/bmp_layout.h"
#include "codecs/bitmap.h"
#include "codecs/picture_limits.h"
#include "foundation/copy_pixels.h"
#include "platform/bitmap_decoder.h"
#include "platform/device_source.h"
#include "platform/exceptions.h"
#include "platform/file_io.h"
#include "platform/icon_decoder.h"
#include "platform/messages.h"
#include "platform/metafile_decoder.h"
#include "platform/picture_memory.h"
#include "platform/pixels_of.h"

namespace platform {
namespace {

// One counter for all pictures, so that a pane never mistakes another
// picture's content for the one it has a scaled copy of.
std::uint64_t nextGeneration() {
  static std::atomic<std::uint64_t> counter{0};
  // The increment comes before the value is returned, so the first number handed out is 1 and 0
  // remains that of a default-constructed picture. Being atomic, two threads cannot get the same
  // number.
  return ++counter;
}

// Icons and metafiles are kept as the bytes they were read from.
constexpr qint64 maxKeptFileBytes = qint64{256} << 20;

}  // namespace

int TPicture::Width() const { return image_.width(); }
int TPicture::Height() const { return image_.height(); }

GraphicKind TPicture::KindOfFile(const QString& fileName) {
  return codecs::graphicKindOfName(QFile::encodeName(fileName).toStdString());
}

void TPicture::LoadFromFile(const QString& fileName) {
  const GraphicKind kind = KindOfFile(fileName);
  InputFile file(fileName);
  openForReading(file);
  LoadFromOpenFile(file, kind);
}

void TPicture::LoadFromOpenFile(InputFile& file, GraphicKind kind) {
  // Everything is read into a new picture first: a failure leaves this one as it was.
  TPicture loaded;
  loaded.kind_ = kind;
  switch (kind) {
    case GraphicKind::None:
      break;
    case GraphicKind::Bitmap: {
      loaded.image_ = decodeBitmap(file);
      // The headers are read again from offset 0, because decodeBitmap's result goes into the
      // image alone and the resolution is kept separately.
      DeviceSource headers(file, 0);
      loaded.resolution_ = codecs::bitmapResolution(codecs::checkBitmapHeaders(headers));
      break;
    }
    case GraphicKind::Icon: {
      loaded.source_ = readWhole(file, maxKeptFileBytes, messages::fileTooLarge);
      QBuffer buffer(&loaded.source_);
      buffer.open(QIODevice::ReadOnly);
      loaded.image_ = decodeIcon(buffer);
      break;
    }
    case GraphicKind::Metafile: {
      loaded.source_ = readWhole(file, maxKeptFileBytes, messages::fileTooLarge);
      RenderedMetafile rendered = decodeMetafile(loaded.source_);
      loaded.image_ = std::move(rendered.image);
      loaded.enhanced_ = rendered.enhanced;
      break;
    }
  }
  // Last step before the move: a decoder that throws above leaves by the exception, with only the
  // local picture touched.
  loaded.generation_ = nextGeneration();
  *this = std::move(loaded);
}

bool TPicture::WriteFileContent(int fd) const {
  if (kind_ == GraphicKind::Bitmap) return codecs::writeBitmapFile(fd, pixelsOf(Bitmap()), resolution_);
  // The kept bytes go out as they were read, so saving an icon or metafile loses nothing to its
  // rendering.
  return writeAll(fd, source_.constData(), static_cast<std::size_t>(source_.size()));
}

void TPicture::SaveToFile(const QString& fileName) const {
  if (Empty()) return;
  saveFile(fileName, [this](int fd) { return WriteFileContent(fd); });
}

bool TPicture::SaveAsNewFile(const QByteArray& path, Existing existing) const {
  if (Empty()) return false;
  return saveNewFile(path, existing, [this](int fd) { return WriteFileContent(fd); });
}

QString TPicture::FileExtension() const {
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

void TPicture::Detach() const {
  // QImage's own detach copies a large picture on one thread.
  if (!image_.isNull() && !image_.isDetached()) {
    QImage own = allocateImage(image_.width(), image_.height(), image_.format());
    // image_ is mutable and so not const even in this const method; as_const keeps the source a
    // read-only view, as non-const access to a shared QImage would make Qt copy it first.
    foundation::copyPixels(pixelsOf(std::as_const(image_)), pixelsOf(own));
    image_ = std::move(own);
  }
}

const QImage& TPicture::Bitmap() const {
  if (!pending_.empty()) {
    // Must precede the write: the memory may be shared, and the fills would otherwise show in the
    // other pictures too.
    Detach();
    pending_.writeTo(pixelsOf(image_));
    pending_ = {};
  }
  return image_;
}

QImage& TPicture::MutableBitmap() {
  // Carries out older fills first, so that they cannot later land on top of what the caller
  // writes. It detaches only when fills were pending, hence the separate Detach.
  Bitmap();
  Detach();
  generation_ = nextGeneration();
  return image_;
}

void TPicture::FillLater(std::span<const foundation::Area> areas, foundation::PixelWord word) {
  // Leaves image_ alone, so SharesBitmapWith can still be true after this although the two
  // pictures now look different.
  pending_.add(areas, word);
  generation_ = nextGeneration();
}

bool TPicture::SharesBitmapWith(const TPicture& other) const {
  return kind_ == GraphicKind::Bitmap && other.kind_ == GraphicKind::Bitmap && !image_.isNull() &&
         image_.constBits() == other.image_.constBits();
}

bool TPicture::SameBitmapShape(const TPicture& other) const {
  return kind_ == GraphicKind::Bitmap && other.kind_ == GraphicKind::Bitmap && image_.size() == other.image_.size() &&
         image_.format() == other.image_.format();
}

void TPicture::AssignReusingMemory(const TPicture& other) {
  // Copying needs memory of the same shape that no other picture uses. The sharing test also
  // catches assignment to itself, where clearing pending_ below would drop fills not yet written.
  // Plain assignment takes over the other's generation as well; the copying path gets a new one
  // from MutableBitmap.
  if (!SameBitmapShape(other) || !image_.isDetached() || SharesBitmapWith(other)) {
    *this = other;
    return;
  }
  // Dropped first, or MutableBitmap would write out fills that the copy then overwrites.
  pending_ = {};
  foundation::copyPixels(pixelsOf(other.Bitmap()), pixelsOf(MutableBitmap()));
  resolution_ = other.resolution_;
}

void TPicture::SetBitmap(QImage image) {
  if (image.format() != QImage::Format_RGBX8888) image.convertTo(QImage::Format_RGBX8888);
  kind_ = GraphicKind::Bitmap;
  image_ = std::move(image);
  pending_ = {};
  source_.clear();
  enhanced_ = false;
  resolution_.reset();
  generation_ = nextGeneration();
}

}  // namespace platform
