/*
 * Icon data is vetted header by header before Qt's "ico" reader decodes it. decodeIcon remembers
 * where the device stands, has checkIconHeaders walk the directory and checkIconImage examine each
 * entry's image, then rewinds and lets Qt read from the same place. Every failed check throws, so
 * Qt starts only when all entries have passed.
 */
#include "platform/icon_decoder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "codecs/bmp_layout.h"
#include "codecs/little_endian.h"
#include "codecs/picture_limits.h"
#include "codecs/raster_headers.h"
#include "platform/device_source.h"
#include "platform/exceptions.h"
#include "platform/messages.h"

namespace platform {
namespace {

using codecs::little_endian::i32;
using codecs::little_endian::u16;
using codecs::little_endian::u32;
using namespace codecs::raster_headers;

std::uint32_t u32BigEndian(const char* p) {
  std::uint32_t value = 0;
  // PNG stores numbers high byte first, unlike the icon's own fields: 00 00 01 00 gives 256. The
  // cast keeps a byte of 0x80 or more from being sign-extended over the higher bits.
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(p[i]);
  return value;
}

[[noreturn]] void failValidating() { throw EInvalidGraphic(messages::iconNotValid); }

// An icon's image is a PNG file or a bitmap without a file header. Its size
// is checked before Qt allocates it (the directory says at most 256 x 256,
// but the image's own header may claim any size), and the bitmap's length
// by its own header against the file: Qt takes a missing mask as transparent.
void checkIconImage(codecs::ByteSource& file, qint64 offset, qint64 size) {
  // The signature comparison below reads eight bytes, so a shorter image must be refused first.
  if (size < 8) failValidating();
  const std::vector<char> head = file.bytesAt(offset, std::min<qint64>(size, PngStart::length));
  static constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";
  if (std::equal(pngSignature, pngSignature + 8, head.begin())) {
    if (head.size() < PngStart::length) failValidating();
    const qint64 width = u32BigEndian(head.data() + PngStart::width);
    const qint64 height = u32BigEndian(head.data() + PngStart::height);
    if (width == 0 || height == 0) failValidating();
    codecs::ensureHoldable(width, height);
    return;
  }
  const std::vector<char> info = file.bytesAt(offset, InfoHeader::length);
  const char* p = info.data();
  const qint64 width = i32(p + InfoHeader::biWidth);
  // A stored height of 64 means 32 visible rows. A negative height, or 1, which halves to 0, is
  // refused below.
  const qint64 height = i32(p + InfoHeader::biHeight) / 2;  // colour rows, then as many mask rows
  if (width <= 0 || height <= 0 || u32(p + InfoHeader::biSize) < InfoHeader::length) failValidating();
  codecs::ensureHoldable(width, height);

  const std::uint32_t bits = u16(p + InfoHeader::biBitCount);
  if (!codecs::knownBitCount(bits) || u32(p + InfoHeader::biCompression) != biRgb) return;  // Qt judges the rest
  const qint64 coloursUsed = u32(p + InfoHeader::biClrUsed);
  // Four bytes per palette colour; a zero count means the full palette, so 4 bits give 4 * 16 = 64
  // bytes.
  const qint64 tableBytes = bits > 8 ? 0 : 4 * (coloursUsed != 0 ? coloursUsed : qint64{1} << bits);
  // For 32 x 32 at 4 bits with a 40-byte header: 40 + 64 + (16 + 4) * 32 = 744 bytes.
  const qint64 imageBytes = qint64{u32(p + InfoHeader::biSize)} + tableBytes +
                            (paddedRowBytes(width, bits) + paddedRowBytes(width, 1)) * height;
  if (imageBytes > file.size() - offset) throw EReadError(messages::streamReadError);
}

void checkIconHeaders(codecs::ByteSource& file) {
  const qint64 fileSize = file.size();
  if (fileSize <= 0) failValidating();
  const std::vector<char> header = file.bytesAt(0, IconDir::length);
  const std::uint16_t type = u16(header.data() + IconDir::idType);
  const std::uint16_t count = u16(header.data() + IconDir::idCount);
  if (u16(header.data() + IconDir::idReserved) != 0 || type != 1 || count == 0) failValidating();
  const std::vector<char> directory = file.bytesAt(IconDir::length, qint64{count} * IconDirEntry::length);
  for (int i = 0; i < count; ++i) {
    const char* entry = directory.data() + i * IconDirEntry::length;
    const qint64 size = u32(entry + IconDirEntry::dwBytesInRes);
    const qint64 offset = u32(entry + IconDirEntry::dwImageOffset);
    // Testing the offset first keeps the subtraction from going negative. In a file of 1000 bytes,
    // offset 900 with size 200 fails, as only 100 remain.
    if (offset > fileSize || size > fileSize - offset) throw EReadError(messages::streamReadError);
    checkIconImage(file, offset, size);
  }
}

}  // namespace

QImage decodeIcon(QIODevice& file) {
  const qint64 start = file.pos();
  DeviceSource source(file, start);
  checkIconHeaders(source);
  // The checks have moved the device's position.
  if (!file.seek(start)) throw EReadError(messages::streamReadError);
  QImage image = readWithQt(file, "ico");
  if (image.isNull()) failValidating();
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace platform
