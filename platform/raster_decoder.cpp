#include "platform/raster_decoder.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include <QBuffer>
#include <QImageReader>

#include "platform/exceptions.h"
#include "platform/messages.h"

namespace platform {
namespace {

// Little-endian fields of the file's headers.
std::uint16_t u16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                    static_cast<unsigned char>(p[1]) << 8);
}
std::uint32_t u32(const char* p) {
  return static_cast<std::uint32_t>(u16(p)) | static_cast<std::uint32_t>(u16(p + 2)) << 16;
}
std::int32_t i32(const char* p) { return static_cast<std::int32_t>(u32(p)); }
std::uint32_t u32BigEndian(const char* p) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(p[i]);
  return value;
}

[[noreturn]] void failReading() { throw EReadError(messages::streamReadError); }

[[noreturn]] void failTooLarge(qint64 width, qint64 height) {
  throw EOutOfResources(QString(messages::pictureTooLarge).arg(width).arg(height).toStdString());
}

void ensureHoldable(qint64 width, qint64 height) {
  if (width > maxPicturePixels() / std::max<qint64>(height, 1)) failTooLarge(width, height);
}

// Reads exactly `size` bytes at `offset`; a file that ends sooner is cut short.
QByteArray readAt(QIODevice& file, qint64 offset, qint64 size) {
  if (!file.seek(offset)) failReading();
  QByteArray bytes = file.read(size);
  if (bytes.size() != size) failReading();
  return bytes;
}

// Qt refuses images above its own allocation limit (128 MB by default), which a
// real scan exceeds; the limit here lets through whatever maxPicturePixels()
// allows, at four bytes a pixel.
QImage readWithQt(QIODevice& file, const char* format, qint64 start) {
  if (!file.seek(start)) failReading();
  QImageReader reader(&file, format);
  reader.setDecideFormatFromContent(false);
  reader.setAutoDetectImageFormat(false);
  const qint64 megabytes = maxPicturePixels() * 4 / (1024 * 1024) + 1;
  reader.setAllocationLimit(static_cast<int>(std::min<qint64>(megabytes, std::numeric_limits<int>::max())));
  return reader.read();
}

enum Compression : std::uint32_t { rgb = 0, rle8 = 1, rle4 = 2, bitFields = 3 };

// What the BMP headers promise, checked against the file before Qt reads it:
// Qt accepts pixel data cut short and would show the missing rows as black.
struct BitmapLayout {
  qint64 width = 0;
  qint64 height = 0;  // absolute; negative in the file means top-down rows
  std::uint32_t bitCount = 0;
  std::uint32_t compression = rgb;
  qint64 pixelOffset = 0;  // where the pixel data begins: Qt never seeks back into the headers
};

// Reads a file forward in blocks; a read past the end is the file cut short.
class ByteReader {
 public:
  ByteReader(QIODevice& file, qint64 offset) : file_(file) {
    if (!file_.seek(offset)) failReading();
  }
  unsigned next() {
    if (at_ == block_.size()) {
      block_ = file_.read(64 * 1024);
      at_ = 0;
      if (block_.isEmpty()) failReading();
    }
    return static_cast<unsigned char>(block_[at_++]);
  }
  void skip(qint64 count) {
    for (qint64 i = 0; i < count; ++i) next();
  }

 private:
  QIODevice& file_;
  QByteArray block_;
  qsizetype at_ = 0;
};

// Walks the run-length codes. Qt silently drops pixels that fall outside the
// picture and stops at the end of the data; here both are errors.
void checkRunLengthData(QIODevice& file, qint64 start, const BitmapLayout& layout) {
  const bool fourBits = layout.compression == rle4;
  ByteReader data(file, start + layout.pixelOffset);
  qint64 x = 0;
  qint64 y = 0;
  auto place = [&](qint64 count) {
    if (y >= layout.height || count > layout.width - x) throw EInvalidGraphic(messages::bitmapNotValid);
    x += count;
  };
  for (;;) {
    const unsigned count = data.next();
    const unsigned code = data.next();
    if (count > 0) {
      place(count);
    } else if (code == 0) {  // end of line
      x = 0;
      ++y;
    } else if (code == 1) {  // end of bitmap
      return;
    } else if (code == 2) {  // move right and down
      const unsigned dx = data.next();
      const unsigned dy = data.next();
      y += dy;
      if (y > layout.height || (y == layout.height && dx > 0)) throw EInvalidGraphic(messages::bitmapNotValid);
      if (dx > 0) place(dx);
    } else {  // literal pixels, padded to a 16-bit boundary
      place(code);
      const qint64 bytes = fourBits ? (code + 1) / 2 : code;
      data.skip(bytes + bytes % 2);
    }
  }
}

constexpr qint64 fileHeaderSize = 14;

BitmapLayout checkBitmapHeaders(QIODevice& file, qint64 start) {
  const qint64 fileSize = file.size() - start;
  if (fileSize <= 0) throw EInvalidGraphic(messages::bitmapNotValid);
  BitmapLayout layout;
  const QByteArray fileHeader = readAt(file, start, fileHeaderSize);
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') throw EInvalidGraphic(messages::bitmapNotValid);
  layout.pixelOffset = u32(fileHeader.constData() + 10);

  const std::uint32_t infoSize = u32(readAt(file, start + fileHeaderSize, 4).constData());
  const bool coreHeader = infoSize == 12;
  if (!coreHeader && (infoSize < 40 || infoSize > 1024)) throw EInvalidGraphic(messages::bitmapNotValid);
  const QByteArray info = readAt(file, start + fileHeaderSize, infoSize);
  const char* p = info.constData();
  qint64 colourEntrySize = 4;
  qint64 coloursUsed = 0;
  if (coreHeader) {
    layout.width = u16(p + 4);
    layout.height = u16(p + 6);
    layout.bitCount = u16(p + 10);
    colourEntrySize = 3;
  } else {
    layout.width = i32(p + 4);
    layout.height = i32(p + 8);
    layout.bitCount = u16(p + 14);
    layout.compression = u32(p + 16);
    coloursUsed = u32(p + 32);
    if (layout.height < 0) layout.height = -layout.height;
  }
  const std::uint32_t bits = layout.bitCount;
  const bool knownDepth = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  const bool fitsCompression =
      layout.compression == rgb || (layout.compression == rle8 && bits == 8) ||
      (layout.compression == rle4 && bits == 4) ||
      (layout.compression == bitFields && (bits == 16 || bits == 32));
  const bool topDown = !coreHeader && i32(p + 8) < 0;
  const bool compressed = layout.compression == rle8 || layout.compression == rle4;
  if (layout.width <= 0 || layout.height <= 0 || !knownDepth || !fitsCompression ||
      (topDown && compressed))
    throw EInvalidGraphic(messages::bitmapNotValid);

  // Colour table (and the bit masks of a 40-byte header with bit fields).
  qint64 tableBytes = 0;
  if (bits <= 8) {
    const qint64 entries = coloursUsed != 0 ? coloursUsed : qint64{1} << bits;
    if (entries > 256) throw EInvalidGraphic(messages::bitmapNotValid);
    tableBytes = entries * colourEntrySize;
  } else if (layout.compression == bitFields && infoSize == 40) {
    tableBytes = 12;
  }
  if (fileHeaderSize + infoSize + tableBytes > fileSize) failReading();
  if (layout.pixelOffset > fileSize) failReading();
  layout.pixelOffset = std::max<qint64>(layout.pixelOffset, fileHeaderSize + infoSize + tableBytes);

  if (!compressed) {
    const qint64 rowBytes = (layout.width * bits + 31) / 32 * 4;
    if (rowBytes > (fileSize - layout.pixelOffset) / layout.height) failReading();
  }
  ensureHoldable(layout.width, layout.height);
  if (compressed) checkRunLengthData(file, start, layout);
  return layout;
}

// The largest image in an icon file, checked before Qt allocates it: the
// directory says at most 256 x 256, but the image data may claim any size.
void checkIconImage(QIODevice& file, qint64 start, qint64 offset, qint64 size) {
  if (size < 8) throw EInvalidGraphic(messages::iconNotValid);
  const QByteArray head = readAt(file, start + offset, std::min<qint64>(size, 24));
  static constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";
  if (head.startsWith(QByteArray(pngSignature, 8))) {
    if (head.size() < 24) throw EInvalidGraphic(messages::iconNotValid);
    const qint64 width = u32BigEndian(head.constData() + 16);
    const qint64 height = u32BigEndian(head.constData() + 20);
    if (width == 0 || height == 0) throw EInvalidGraphic(messages::iconNotValid);
    ensureHoldable(width, height);
    return;
  }
  if (head.size() < 12) throw EInvalidGraphic(messages::iconNotValid);
  const qint64 width = i32(head.constData() + 4);
  const qint64 height = i32(head.constData() + 8) / 2;  // image and mask
  if (width <= 0 || height <= 0) throw EInvalidGraphic(messages::iconNotValid);
  ensureHoldable(width, height);
}

void checkIconHeaders(QIODevice& file, qint64 start) {
  const qint64 fileSize = file.size() - start;
  if (fileSize <= 0) throw EInvalidGraphic(messages::iconNotValid);
  const QByteArray header = readAt(file, start, 6);
  const std::uint16_t type = u16(header.constData() + 2);
  const std::uint16_t count = u16(header.constData() + 4);
  if (u16(header.constData()) != 0 || type != 1 || count == 0) throw EInvalidGraphic(messages::iconNotValid);
  const QByteArray directory = readAt(file, start + 6, qint64{count} * 16);
  for (int i = 0; i < count; ++i) {
    const char* entry = directory.constData() + i * 16;
    const qint64 size = u32(entry + 8);
    const qint64 offset = u32(entry + 12);
    if (offset > fileSize || size > fileSize - offset) failReading();
    checkIconImage(file, start, offset, size);
  }
}

}  // namespace

qint64 maxPicturePixels() {
  // Three panes hold a picture each, at four bytes a pixel, and loading and
  // display need about one copy more: 16 bytes a pixel in all, within half of
  // the machine's memory. Byte offsets into one picture stay within 31 bits.
  constexpr qint64 bytesPerPixel = 16;
  constexpr qint64 addressable = std::numeric_limits<std::int32_t>::max() / 4;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return addressable;
  const qint64 memory = static_cast<qint64>(pages) * pageSize;
  return std::min(addressable, memory / 2 / bytesPerPixel);
}

QImage decodeBitmap(QIODevice& file) {
  const qint64 start = file.pos();
  checkBitmapHeaders(file, start);
  QImage image = readWithQt(file, "bmp", start);
  if (image.isNull()) throw EInvalidGraphic(messages::bitmapNotValid);
  // In place where Qt can (the usual 32-bit formats), so a scan is not held twice.
  const QSize size = image.size();
  image.convertTo(QImage::Format_RGBX8888);
  if (image.isNull()) failTooLarge(size.width(), size.height());
  return image;
}

QImage decodeIcon(QIODevice& file) {
  const qint64 start = file.pos();
  checkIconHeaders(file, start);
  QImage image = readWithQt(file, "ico", start);
  if (image.isNull()) throw EInvalidGraphic(messages::iconNotValid);
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace platform
