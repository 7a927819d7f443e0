#include "codecs/bmp_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "codecs/errors.h"
#include "codecs/little_endian.h"
#include "codecs/messages.h"
#include "codecs/picture_limits.h"
#include "codecs/pixel_rows.h"
#include "codecs/raster_headers.h"
#include "foundation/row_bands.h"

namespace codecs {
namespace {

using foundation::PixelWord;
using little_endian::u16;
using little_endian::u32;
using namespace raster_headers;

[[noreturn]] void failValidating() { throw EInvalidGraphic(messages::bitmapNotValid); }

// Reads a file forward in blocks; a read past the end is the file cut short.
class ByteReader {
 public:
  ByteReader(ByteSource& file, std::int64_t offset) : file_(file), next_(offset) {}
  unsigned next() {
    if (at_ == block_.size()) {
      const std::int64_t size = std::min<std::int64_t>(64 * 1024, file_.size() - next_);
      if (size <= 0) throw EReadError(messages::streamReadError);
      block_.resize(static_cast<std::size_t>(size));
      file_.readAt(next_, block_.data(), size);
      next_ += size;
      at_ = 0;
    }
    return block_[at_++];
  }

 private:
  ByteSource& file_;
  std::int64_t next_;
  std::vector<unsigned char> block_;
  std::size_t at_ = 0;
};

// Walks run-length data, giving each pixel's place (x, and y counted from the
// bottom) and colour index to `put`. Pixels that would fall outside the
// picture and data that ends early are errors.
template <typename PutPixel>
void walkRunLength(ByteSource& file, const BitmapLayout& layout, PutPixel put) {
  const bool fourBits = layout.compression == biRle4;
  ByteReader data(file, layout.pixelOffset);
  std::int64_t x = 0;
  std::int64_t y = 0;
  auto ensureRoom = [&](std::int64_t count) {
    if (y >= layout.height || count > layout.width - x) failValidating();
  };
  for (;;) {
    const unsigned count = data.next();
    const unsigned code = data.next();
    if (count > 0) {  // `count` pixels alternating between two indices
      ensureRoom(count);
      const unsigned first = fourBits ? code >> 4 : code;
      const unsigned second = fourBits ? code & 0xF : code;
      for (unsigned i = 0; i < count; ++i) put(x++, y, i % 2 == 0 ? first : second);
    } else if (code == 0) {  // end of line
      x = 0;
      ++y;
    } else if (code == 1) {  // end of bitmap
      return;
    } else if (code == 2) {  // move right and down
      const unsigned dx = data.next();
      const unsigned dy = data.next();
      y += dy;
      if (y > layout.height || (y == layout.height && dx > 0)) failValidating();
      if (dx > 0) ensureRoom(dx);
      x += dx;
    } else {  // `code` literal indices, padded to a 16-bit boundary
      ensureRoom(code);
      const unsigned bytes = fourBits ? (code + 1) / 2 : code;
      for (unsigned i = 0; i < bytes; ++i) {
        const unsigned value = data.next();
        if (!fourBits) {
          put(x++, y, value);
        } else {
          put(x++, y, value >> 4);
          if (2 * i + 1 < code) put(x++, y, value & 0xF);
        }
      }
      if (bytes % 2 != 0) data.next();
    }
  }
}

// The colour table as words, 256 of them: the entries beyond the file's are
// black, but for a 1-bit table of one colour, whose second is white.
std::array<PixelWord, 256> paletteOf(const BitmapLayout& layout) {
  std::array<PixelWord, 256> palette;
  palette.fill(foundation::wordOf(0));
  const std::size_t entryBytes = layout.info.size() == static_cast<std::size_t>(CoreHeader::length) ? 3 : 4;
  const std::size_t entries = std::min<std::size_t>(layout.colourTable.size() / entryBytes, 256);
  for (std::size_t i = 0; i < entries; ++i) {
    const auto* entry = reinterpret_cast<const unsigned char*>(layout.colourTable.data()) + i * entryBytes;
    palette[i] = foundation::wordOf(static_cast<foundation::Colour>(entry[2] | entry[1] << 8 | entry[0] << 16));
  }
  if (layout.bitCount == 1 && entries == 1) palette[1] = foundation::wordOf(0xFFFFFF);
  return palette;
}

void decodeRunLength(ByteSource& file, const BitmapLayout& layout, const foundation::Surface& picture) {
  const std::array<PixelWord, 256> palette = paletteOf(layout);
  for (std::int32_t y = 0; y < picture.height; ++y) std::fill_n(picture.row(y), picture.width, palette[0]);
  walkRunLength(file, layout, [&](std::int64_t x, std::int64_t y, unsigned index) {
    picture.row(static_cast<std::int32_t>(layout.height - 1 - y))[x] = palette[index];
  });
}

// One colour of a bit-masked pixel: its bits as a number, scaled by
// 256 / (their largest + 1), which is 0 for more than eight of them.
struct MaskedChannel {
  explicit MaskedChannel(std::uint32_t mask) : mask(mask) {
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    scale = static_cast<std::uint32_t>(256 / (std::uint64_t{mask} + 1));
  }
  std::uint32_t operator()(std::uint32_t pixel) const { return ((pixel & mask) >> shift) * scale; }

  std::uint32_t mask;
  int shift = 0;
  std::uint32_t scale = 1;
};

// The red, green and blue masks: a header's own, those after a 40-byte
// header, or 5 bits each in a 16-bit pixel without them.
std::array<std::uint32_t, 3> masksOf(const BitmapLayout& layout) {
  if (layout.compression != biBitFields) return {0x7C00, 0x03E0, 0x001F};
  const char* masks = layout.info.size() >= static_cast<std::size_t>(InfoMasks::end)
                          ? layout.info.data() + InfoMasks::bV4RedMask
                          : layout.colourTable.data();
  return {u32(masks), u32(masks + 4), u32(masks + 8)};
}

// Converts stored pixels of the layout's kind into words: `count` pixels
// from `from`, which begins on a byte.
class PixelConverter {
 public:
  explicit PixelConverter(const BitmapLayout& layout)
      : bits_(layout.bitCount),
        stored_(storedPixel(layout)),
        palette_(paletteOf(layout)),
        red_(masksOf(layout)[0]),
        green_(masksOf(layout)[1]),
        blue_(masksOf(layout)[2]) {}

  void operator()(const unsigned char* from, PixelWord* to, std::int64_t count) const {
    if (stored_) return wordsFromStoredPixels(from, to, count, *stored_);
    switch (bits_) {
      case 1:
        for (std::int64_t x = 0; x < count; ++x) to[x] = palette_[from[x / 8] >> (7 - x % 8) & 1];
        return;
      case 4:
        for (std::int64_t x = 0; x < count; ++x) to[x] = palette_[x % 2 == 0 ? from[x / 2] >> 4 : from[x / 2] & 0xF];
        return;
      case 8:
        for (std::int64_t x = 0; x < count; ++x) to[x] = palette_[from[x]];
        return;
      case 16:
        for (std::int64_t x = 0; x < count; ++x) to[x] = masked(u16(from + 2 * x));
        return;
      default:
        for (std::int64_t x = 0; x < count; ++x) to[x] = masked(u32(from + 4 * x));
        return;
    }
  }

  int bits() const { return static_cast<int>(bits_); }

 private:
  PixelWord masked(std::uint32_t pixel) const {
    return foundation::wordOf(static_cast<foundation::Colour>(red_(pixel) | green_(pixel) << 8 | blue_(pixel) << 16));
  }

  std::uint32_t bits_;
  std::optional<StoredPixel> stored_;
  std::array<PixelWord, 256> palette_;
  MaskedChannel red_, green_, blue_;
};

// Reads from several threads at once where the file can, one read at a time
// elsewhere.
class OffsetReader {
 public:
  explicit OffsetReader(ByteSource& file) : file_(file) {}
  void read(std::int64_t offset, unsigned char* into, std::int64_t size) {
    if (file_.readsConcurrently()) return file_.readAt(offset, into, size);
    const std::lock_guard lock(mutex_);
    file_.readAt(offset, into, size);
  }

 private:
  ByteSource& file_;
  std::mutex mutex_;
};

// Pixels are read in pieces of about this many bytes: several rows of a
// common picture, or part of a very wide row, so that the buffer stays in
// the processor's cache whatever the picture's size.
constexpr std::int64_t pieceBytes = std::int64_t{128} << 10;

// Converts the file's rows first..last (in file order) into their rows of the picture.
void convertRows(OffsetReader& reader, const BitmapLayout& layout, const PixelConverter& convert, std::int64_t first,
                 std::int64_t last, const foundation::Surface& picture) {
  const std::int64_t rowsPerRead = std::max<std::int64_t>(1, pieceBytes / layout.rowBytes);
  // A piece of a row begins on a byte: a multiple of 8 pixels.
  const std::int64_t pixelsPerRead =
      rowsPerRead > 1 ? layout.width : std::max<std::int64_t>(8, pieceBytes * 8 / convert.bits() / 8 * 8);
  const auto bytesOf = [&](std::int64_t pixels) { return (pixels * convert.bits() + 7) / 8; };
  std::vector<unsigned char> buffer(
      static_cast<std::size_t>(rowsPerRead > 1 ? rowsPerRead * layout.rowBytes : bytesOf(pixelsPerRead)));
  for (std::int64_t row = first; row <= last; row += rowsPerRead) {
    const std::int64_t rows = std::min(rowsPerRead, last + 1 - row);
    for (std::int64_t x = 0; x < layout.width; x += pixelsPerRead) {
      const std::int64_t count = std::min(pixelsPerRead, layout.width - x);
      const std::int64_t offset = layout.pixelOffset + row * layout.rowBytes + bytesOf(x);
      reader.read(offset, buffer.data(), rows > 1 ? rows * layout.rowBytes : bytesOf(count));
      for (std::int64_t i = 0; i < rows; ++i) {
        const std::int64_t y = layout.topDown ? row + i : layout.height - 1 - row - i;
        convert(buffer.data() + i * layout.rowBytes, picture.row(static_cast<std::int32_t>(y)) + x, count);
      }
    }
  }
}

// The file is read and converted in bands of rows on several threads, each
// band straight into its own rows of the picture.
void decodeRows(ByteSource& file, const BitmapLayout& layout, const foundation::Surface& picture) {
  const PixelConverter convert(layout);
  OffsetReader reader(file);
  std::array<std::exception_ptr, foundation::maxBands> failures;
  foundation::forEachRowBand(0, layout.height - 1, layout.width, [&](std::int64_t first, std::int64_t last, int band) {
    try {
      convertRows(reader, layout, convert, first, last, picture);
    } catch (...) {
      failures[static_cast<std::size_t>(band)] = std::current_exception();
    }
  });
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

void checkBitmapData(ByteSource& file, const BitmapLayout& layout) {
  if (layout.runLength()) return walkRunLength(file, layout, [](std::int64_t, std::int64_t, unsigned) {});
  if (storedPixel(layout)) return;
  // Rows of indices or bit masks have always been read only from the headers
  // that describe them plainly.
  const std::size_t infoSize = layout.info.size();
  const char* info = layout.info.data();
  const bool core = infoSize == static_cast<std::size_t>(CoreHeader::length);
  const bool known = core || infoSize == static_cast<std::size_t>(InfoHeader::length) || infoSize == 64 ||
                     infoSize == static_cast<std::size_t>(InfoHeader::v4Length) ||
                     infoSize == static_cast<std::size_t>(InfoHeader::v5Length);
  if (!known || u16(info + (core ? CoreHeader::bcPlanes : InfoHeader::biPlanes)) != 1) failValidating();
  // The oldest header's width has been read as a signed 16-bit number.
  if (core && layout.width > 0x7FFF) failValidating();
  // A mask of all 32 bits has no largest value plus one to scale by.
  const std::array<std::uint32_t, 3> masks = masksOf(layout);
  const bool alpha = layout.compression == biBitFields && infoSize >= static_cast<std::size_t>(InfoHeader::v4Length);
  if (std::find(masks.begin(), masks.end(), 0xFFFFFFFFu) != masks.end() ||
      (alpha && u32(info + InfoMasks::end) == 0xFFFFFFFFu))
    failValidating();
  if (layout.width > (std::int64_t{2} << 20) * 128) refuseTooLarge(layout.width, layout.height);
}

void decodeBitmap(ByteSource& file, const BitmapLayout& layout, const foundation::Surface& picture) {
  if (layout.runLength()) return decodeRunLength(file, layout, picture);
  decodeRows(file, layout, picture);
}

namespace {

class BitmapScan : public ScanReader {
 public:
  explicit BitmapScan(ByteSource& file) : file_(file), layout_(checkBitmapHeaders(file)) {
    checkBitmapData(file_, layout_);
  }
  int pageCount() const override { return 1; }
  PageInfo page(int) override {
    return {static_cast<std::int32_t>(layout_.width), static_cast<std::int32_t>(layout_.height),
            bitmapResolution(layout_)};
  }
  void decode(int, const foundation::Surface& picture) override { decodeBitmap(file_, layout_, picture); }

 private:
  ByteSource& file_;
  BitmapLayout layout_;
};

}  // namespace

std::unique_ptr<ScanReader> openBitmap(ByteSource& file) { return std::make_unique<BitmapScan>(file); }

}  // namespace codecs
