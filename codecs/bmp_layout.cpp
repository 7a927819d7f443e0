/*
 * Turns the headers at the start of a BMP file into a BitmapLayout, reading each part only after
 * the sizes it depends on are checked. Headers that contradict themselves raise EInvalidGraphic,
 * and those that promise more bytes than the file has raise EReadError. storedPixel then works on
 * the finished layout alone, without the file.
 */
#include "codecs/bmp_layout.h"

#include <algorithm>

#include "codecs/errors.h"
#include "codecs/little_endian.h"
#include "codecs/messages.h"
#include "codecs/picture_limits.h"

namespace codecs {
namespace {

using little_endian::i32;
using little_endian::u16;
using little_endian::u32;
using namespace raster_headers;

[[noreturn]] void failValidating() { throw EInvalidGraphic(messages::bitmapNotValid); }

// The byte that a mask of one whole byte selects, or -1 for any other mask.
int maskedByte(std::uint32_t mask) {
  // The byte is counted from the low end, which comes first in the file: 0x00FF0000 gives 2, while
  // 0x00007C00 gives -1.
  for (int byte = 0; byte < 4; ++byte)
    if (mask == 0xFFu << 8 * byte) return byte;
  return -1;
}

}  // namespace

bool knownBitCount(std::uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

BitmapLayout checkBitmapHeaders(ByteSource& file) {
  const std::int64_t fileSize = file.size();
  // An empty file is invalid, while one that ends within the file header raises EReadError from
  // bytesAt.
  if (fileSize <= 0) failValidating();
  BitmapLayout layout;
  const std::vector<char> fileHeader = file.bytesAt(0, FileHeader::length);
  if (fileHeader[FileHeader::bfType] != 'B' || fileHeader[FileHeader::bfType + 1] != 'M') failValidating();
  const std::int64_t pixelOffset = u32(fileHeader.data() + FileHeader::bfOffBits);

  const std::int64_t infoStart = FileHeader::length;
  // bcSize and biSize are the same field: the info header's length tells which it is.
  const std::uint32_t infoSize = u32(file.bytesAt(infoStart + InfoHeader::biSize, 4).data());
  const bool coreHeader = infoSize == CoreHeader::length;
  // Checked before the header is read, since this length from the file sets how much is read; the
  // lower bound also keeps the field reads below inside layout.info.
  if (!coreHeader && (infoSize < InfoHeader::length || infoSize > 1024)) failValidating();
  layout.info = file.bytesAt(infoStart, infoSize);
  const char* p = layout.info.data();
  std::int64_t colourEntrySize = 4;  // RGBQUAD; RGBTRIPLE after a core header
  std::int64_t coloursUsed = 0;
  if (coreHeader) {
    layout.width = u16(p + CoreHeader::bcWidth);
    layout.height = u16(p + CoreHeader::bcHeight);
    layout.bitCount = u16(p + CoreHeader::bcBitCount);
    colourEntrySize = 3;
  } else {
    layout.width = i32(p + InfoHeader::biWidth);
    layout.height = i32(p + InfoHeader::biHeight);
    layout.bitCount = u16(p + InfoHeader::biBitCount);
    layout.compression = u32(p + InfoHeader::biCompression);
    coloursUsed = u32(p + InfoHeader::biClrUsed);
    layout.topDown = layout.height < 0;
    // Held in 64 bits, even the lowest 32-bit height, -2147483648, can be negated.
    if (layout.topDown) layout.height = -layout.height;
  }
  const std::uint32_t bits = layout.bitCount;
  const bool fitsCompression =
      layout.compression == biRgb || (layout.compression == biRle8 && bits == 8) ||
      (layout.compression == biRle4 && bits == 4) ||
      (layout.compression == biBitFields && (bits == 16 || bits == 32));
  if (layout.width <= 0 || layout.height <= 0 || !knownBitCount(bits) || !fitsCompression ||
      (layout.topDown && layout.runLength()))
    failValidating();

  std::int64_t tableBytes = 0;
  if (bits <= 8) {
    // Zero colours used stands for a full table: at 4 bits a pixel that is 16 entries, 64 bytes,
    // or 48 after a core header.
    const std::int64_t entries = coloursUsed != 0 ? coloursUsed : std::int64_t{1} << bits;
    if (entries > 256) failValidating();
    tableBytes = entries * colourEntrySize;
  } else if (layout.compression == biBitFields && infoSize == InfoHeader::length) {
    tableBytes = bitFieldMasksLength;
  }
  const std::int64_t headersEnd = FileHeader::length + infoSize + tableBytes;
  if (headersEnd > fileSize || pixelOffset > fileSize) throw EReadError(messages::streamReadError);
  layout.colourTable = file.bytesAt(infoStart + infoSize, tableBytes);
  // An offset of 0, or one that points into the headers, is moved to the first byte after them.
  layout.pixelOffset = std::max(pixelOffset, headersEnd);

  if (!layout.runLength()) {
    layout.rowBytes = paddedRowBytes(layout.width, bits);
    // Dividing avoids a product that could overflow. With 100 rows of 300 bytes and 29999 bytes
    // left, the quotient is 299, so the file is refused. The checks above keep the height positive
    // and the bytes left from being negative.
    if (layout.rowBytes > (fileSize - layout.pixelOffset) / layout.height) throw EReadError(messages::streamReadError);
  }
  ensureHoldable(layout.width, layout.height);
  return layout;
}

std::optional<StoredPixel> storedPixel(const BitmapLayout& layout) {
  if (layout.compression == biRgb && (layout.bitCount == 24 || layout.bitCount == 32))
    return StoredPixel{.bytes = static_cast<int>(layout.bitCount / 8)};
  if (layout.compression != biBitFields || layout.bitCount != 32) return std::nullopt;
  const auto infoSize = static_cast<std::ptrdiff_t>(layout.info.size());
  // Masks lie inside a header long enough to hold them, or in the colour table after a basic one;
  // for lengths between these there is no answer.
  const char* masks = infoSize >= InfoMasks::end ? layout.info.data() + InfoMasks::bV4RedMask
                      : infoSize == InfoHeader::length ? layout.colourTable.data()
                                                       : nullptr;
  if (masks == nullptr) return std::nullopt;
  // The three masks follow each other, as in the header.
  constexpr int green = InfoMasks::bV4GreenMask - InfoMasks::bV4RedMask;
  constexpr int blue = InfoMasks::bV4BlueMask - InfoMasks::bV4RedMask;
  const StoredPixel pixels{.bytes = 4, .red = maskedByte(u32(masks)), .green = maskedByte(u32(masks + green)),
                           .blue = maskedByte(u32(masks + blue))};
  // Two colours sharing a byte cannot be copied as separate bytes, so such masks count as no plain
  // layout.
  const bool apart = pixels.red != pixels.green && pixels.green != pixels.blue && pixels.red != pixels.blue;
  if (pixels.red < 0 || pixels.green < 0 || pixels.blue < 0 || !apart) return std::nullopt;
  return pixels;
}

}  // namespace codecs
