#include "platform/bitmap_decoder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include <QBuffer>
#include <QFileDevice>

#include "codecs/bmp_layout.h"
#include "codecs/bmp_writer.h"
#include "codecs/little_endian.h"
#include "codecs/picture_limits.h"
#include "codecs/pixel_rows.h"
#include "codecs/raster_headers.h"
#include "foundation/row_bands.h"
#include "foundation/surface.h"
#include "platform/device_source.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/pixels_of.h"

namespace platform {
namespace {

using codecs::BitmapLayout;
using codecs::refuseTooLarge;
using codecs::StoredPixel;
using codecs::little_endian::put32;
using namespace codecs::raster_headers;

[[noreturn]] void failReading() { throw EReadError(messages::streamReadError); }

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

 private:
  QIODevice& file_;
  QByteArray block_;
  qsizetype at_ = 0;
};

// A large picture asks for huge pages where the system gives them: filling
// fresh memory costs mostly its page faults, one per 4 KiB page otherwise.
void preferHugePages(QImage& image) {
#ifdef MADV_HUGEPAGE
  constexpr qsizetype large = qsizetype{64} << 20;  // surely a mapping of its own, not the heap
  if (image.sizeInBytes() < large) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(image.bits()) + page - 1) / page * page;
  const auto end = reinterpret_cast<std::uintptr_t>(image.bits()) + static_cast<std::uintptr_t>(image.sizeInBytes());
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // only a wish: refused, nothing changes
#else
  (void)image;
#endif
}

QImage allocatePicture(qint64 width, qint64 height) {
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBX8888);
  if (image.isNull()) refuseTooLarge(width, height);
  preferHugePages(image);
  return image;
}

// Walks run-length data, giving each pixel's place (x, and y counted from the
// bottom) and colour index to `put`. Qt drops pixels that fall outside the
// picture and takes data that ends early; here both are errors.
template <typename PutPixel>
void walkRunLength(QIODevice& file, qint64 start, const BitmapLayout& layout, PutPixel put) {
  const bool fourBits = layout.compression == biRle4;
  ByteReader data(file, start + layout.pixelOffset);
  qint64 x = 0;
  qint64 y = 0;
  auto ensureRoom = [&](qint64 count) {
    if (y >= layout.height || count > layout.width - x) throw EInvalidGraphic(messages::bitmapNotValid);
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
      if (y > layout.height || (y == layout.height && dx > 0)) throw EInvalidGraphic(messages::bitmapNotValid);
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

// Run-length data is checked whole before the picture is allocated, so that
// a small broken file never costs the memory its header claims. Pixels that
// the codes skip keep the first colour of the table.
QImage decodeRunLength(QIODevice& file, qint64 start, const BitmapLayout& layout) {
  walkRunLength(file, start, layout, [](qint64, qint64, unsigned) {});

  std::array<foundation::PixelWord, 256> palette;
  palette.fill(foundation::wordOf(0));
  for (std::size_t i = 0; i + 3 < layout.colourTable.size(); i += 4) {
    const char* entry = layout.colourTable.data() + i;  // blue, green, red, unused
    const auto b = static_cast<unsigned char>(entry[0]);
    const auto g = static_cast<unsigned char>(entry[1]);
    const auto r = static_cast<unsigned char>(entry[2]);
    palette[i / 4] = foundation::wordOf(static_cast<foundation::Colour>(r | g << 8 | b << 16));
  }
  QImage image = allocatePicture(layout.width, layout.height);
  image.fill(palette[0]);  // a 32-bit picture takes the word as it is
  auto* bits = reinterpret_cast<foundation::PixelWord*>(image.bits());
  const qint64 stride = image.bytesPerLine() / static_cast<qint64>(sizeof(foundation::PixelWord));
  walkRunLength(file, start, layout, [&](qint64 x, qint64 y, unsigned index) {
    bits[(layout.height - 1 - y) * stride + x] = palette[index];
  });
  return image;
}

// Reads from several threads at once: by offset on a file's descriptor, one
// read at a time on any other device.
class OffsetReader {
 public:
  explicit OffsetReader(QIODevice& device) : device_(device) {
    const auto* file = qobject_cast<QFileDevice*>(&device);
    fd_ = file != nullptr ? file->handle() : -1;
  }
  void read(qint64 offset, unsigned char* into, qint64 size) {
    if (fd_ < 0) {
      const std::lock_guard lock(mutex_);
      if (!device_.seek(offset) || device_.read(reinterpret_cast<char*>(into), size) != size) failReading();
      return;
    }
    while (size > 0) {
      const ssize_t n = pread(fd_, into, static_cast<std::size_t>(size), offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) failReading();
      into += n;
      offset += n;
      size -= n;
    }
  }

 private:
  QIODevice& device_;
  int fd_;
  std::mutex mutex_;
};

// Pixels are read in pieces of about this many bytes: several rows of a
// common picture, or part of a very wide row, so that the buffer stays in
// the processor's cache whatever the picture's size.
constexpr qint64 pieceBytes = qint64{128} << 10;

// Converts the file's rows first..last (in file order) into their rows of the picture.
void convertRows(OffsetReader& reader, qint64 pixelsStart, const BitmapLayout& layout, const StoredPixel& pixels,
                 qint64 first, qint64 last, const foundation::Surface& picture) {
  const qint64 rowsPerRead = std::max<qint64>(1, pieceBytes / layout.rowBytes);
  const qint64 pixelsPerRead = rowsPerRead > 1 ? layout.width : std::max<qint64>(1, pieceBytes / pixels.bytes);
  std::vector<unsigned char> buffer(
      static_cast<std::size_t>(rowsPerRead > 1 ? rowsPerRead * layout.rowBytes : pixelsPerRead * pixels.bytes));
  for (qint64 row = first; row <= last; row += rowsPerRead) {
    const qint64 rows = std::min(rowsPerRead, last + 1 - row);
    for (qint64 x = 0; x < layout.width; x += pixelsPerRead) {
      const qint64 count = std::min(pixelsPerRead, layout.width - x);
      const qint64 offset = pixelsStart + row * layout.rowBytes + x * pixels.bytes;
      reader.read(offset, buffer.data(), rows > 1 ? rows * layout.rowBytes : count * pixels.bytes);
      for (qint64 i = 0; i < rows; ++i) {
        const qint64 y = layout.topDown ? row + i : layout.height - 1 - row - i;
        foundation::PixelWord* target = picture.row(static_cast<std::int32_t>(y)) + x;
        codecs::wordsFromStoredPixels(buffer.data() + i * layout.rowBytes, target, count, pixels);
      }
    }
  }
}

// The file is read and converted in bands of rows on several threads, each
// band straight into its own rows of the picture.
QImage decodeDirect(QIODevice& file, qint64 start, const BitmapLayout& layout, const StoredPixel& pixels) {
  QImage image = allocatePicture(layout.width, layout.height);
  const foundation::Surface picture = pixelsOf(image);  // detached once, before threads write into it
  OffsetReader reader(file);
  std::array<std::exception_ptr, foundation::maxBands> failures;
  foundation::forEachRowBand(0, layout.height - 1, layout.width, [&](qint64 first, qint64 last, int band) {
    try {
      convertRows(reader, start + layout.pixelOffset, layout, pixels, first, last, picture);
    } catch (...) {
      failures[static_cast<std::size_t>(band)] = std::current_exception();
    }
  });
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return image;
}

// Qt's reader refuses more than 16384 x 16384 pixels and would hold the whole
// picture twice on the way to our format, so uncompressed pixels are given to
// it in strips of rows, each behind headers of its own.
QByteArray stripHeaders(const BitmapLayout& layout, qint64 rows) {
  QByteArray info(layout.info.data(), static_cast<qsizetype>(layout.info.size()));
  if (info.size() == CoreHeader::length) {
    codecs::little_endian::put16(info, CoreHeader::bcHeight, static_cast<std::uint16_t>(rows));
  } else {
    put32(info, InfoHeader::biHeight, static_cast<std::uint32_t>(layout.topDown ? -rows : rows));
    put32(info, InfoHeader::biSizeImage, 0);  // worked out from the other fields
    if (layout.bitCount > 8) put32(info, InfoHeader::biClrUsed, 0);  // no colour table to skip
  }
  const QByteArray colourTable(layout.colourTable.data(), static_cast<qsizetype>(layout.colourTable.size()));
  QByteArray fileHeader(FileHeader::length, '\0');
  const qint64 headersSize = FileHeader::length + info.size() + colourTable.size();
  codecs::putFileHeader(fileHeader, headersSize + rows * layout.rowBytes, headersSize);
  return fileHeader + info + colourTable;
}

// Strips small enough that several can be decoded at once without holding
// much beside the picture.
constexpr qint64 stripPixels = qint64{2} << 20;

struct Strip {
  qint64 first = 0;  // first row, in file order
  qint64 rows = 0;
  QByteArray bytes;  // headers of its own, then its pixel rows
  std::exception_ptr failure;
};

void decodeStrip(Strip& strip, const BitmapLayout& layout, QImage& image) {
  try {
    QBuffer device(&strip.bytes);
    device.open(QIODevice::ReadOnly);
    QImage part = readWithQt(device, "bmp");
    if (part.isNull() || part.width() != layout.width || part.height() != strip.rows)
      throw EInvalidGraphic(messages::bitmapNotValid);
    part.convertTo(QImage::Format_RGBX8888);
    const qint64 top = layout.topDown ? strip.first : layout.height - strip.first - strip.rows;
    const auto copyBytes = static_cast<std::size_t>(layout.width) * 4;
    // Rows of the shared picture that only this strip writes.
    uchar* bits = image.bits();
    for (int y = 0; y < strip.rows; ++y) {
      std::memcpy(bits + (top + y) * image.bytesPerLine(), part.constScanLine(y), copyBytes);
    }
  } catch (...) {
    strip.failure = std::current_exception();
  }
}

QImage decodeUncompressed(QIODevice& file, qint64 start, const BitmapLayout& layout) {
  const qint64 rowsPerStrip = std::max<qint64>(1, stripPixels / layout.width);
  if (layout.width > stripPixels * 128) refuseTooLarge(layout.width, layout.height);  // one row beyond Qt's reach
  QImage image = allocatePicture(layout.width, layout.height);
  image.bits();  // detached once, before threads write into it
  // The file is read in order on this thread; Qt's reader and the conversion,
  // which take most of the time, run on several strips at once.
  const auto parallel = static_cast<std::size_t>(foundation::bandCount(qint64{layout.width} * layout.height, layout.height));
  std::vector<Strip> batch(parallel);  // their buffers are reused batch after batch
  std::size_t filled = 0;
  for (qint64 first = 0; first < layout.height; first += rowsPerStrip) {
    const qint64 rows = std::min(rowsPerStrip, layout.height - first);
    Strip& strip = batch[filled++];
    strip.first = first;
    strip.rows = rows;
    strip.bytes = stripHeaders(layout, rows);
    const qsizetype headers = strip.bytes.size();
    const qint64 pixelBytes = rows * layout.rowBytes;
    strip.bytes.resize(headers + static_cast<qsizetype>(pixelBytes));
    if (!file.seek(start + layout.pixelOffset + first * layout.rowBytes) ||
        file.read(strip.bytes.data() + headers, pixelBytes) != pixelBytes) {
      failReading();
    }
    if (filled < parallel && first + rows < layout.height) continue;
    foundation::forEachBand(static_cast<int>(filled), [&](int i) { decodeStrip(batch[i], layout, image); });
    for (std::size_t i = 0; i < filled; ++i) {
      if (batch[i].failure) std::rethrow_exception(batch[i].failure);
    }
    filled = 0;
  }
  return image;
}

}  // namespace

QImage decodeBitmap(QIODevice& file) {
  const qint64 start = file.pos();
  DeviceSource source(file, start);
  const BitmapLayout layout = codecs::checkBitmapHeaders(source);
  if (layout.runLength()) return decodeRunLength(file, start, layout);
  if (const std::optional<StoredPixel> pixels = codecs::storedPixel(layout))
    return decodeDirect(file, start, layout, *pixels);
  return decodeUncompressed(file, start, layout);
}

QSize bitmapSizeOf(QIODevice& file) {
  DeviceSource source(file, file.pos());
  const BitmapLayout layout = codecs::checkBitmapHeaders(source);
  return {static_cast<int>(layout.width), static_cast<int>(layout.height)};
}

}  // namespace platform
