/*
 * Writes pixels as an uncompressed 24-bit BMP through a callback: the headers first, then the rows
 * from the bottom of the picture up. Rows that fit a block go through two buffers in alternation,
 * one being written while the next rows are converted into the other. Wider rows go out piece by
 * piece. A callback that returns false ends the writing, and the caller gets false.
 */
#include "codecs/bmp_writer.h"

#include <algorithm>
#include <cmath>

#include "codecs/pixel_rows.h"
#include "foundation/row_bands.h"

namespace codecs {
namespace {

using namespace raster_headers;

// Pixels are converted into a buffer of about this size, reused: few large
// writes, little memory.
constexpr std::int64_t blockBytes = std::int64_t{4} << 20;

// Rows longer than a block are written in pieces, each row followed by its padding.
bool writeWideRows(const foundation::ConstSurface& pixels, std::int64_t rowBytes, const WriteBytes& write) {
  // Whole pixels only: 4194304 / 3 gives 1398101 pixels, or 4194303 bytes, so no pixel is split
  // between two pieces.
  const std::int64_t piecePixels = blockBytes / 3;
  std::vector<unsigned char> piece(static_cast<std::size_t>(piecePixels * 3));
  const unsigned char padding[3] = {};
  for (std::int32_t y = pixels.height - 1; y >= 0; --y) {
    for (std::int64_t x = 0; x < pixels.width; x += piecePixels) {
      const std::int64_t count = std::min<std::int64_t>(piecePixels, pixels.width - x);
      bgrFromWords(pixels.row(y) + x, piece.data(), count);
      if (!write(piece.data(), static_cast<std::size_t>(count * 3))) return false;
    }
    // The padding is what the padded row has beyond its pixels: a row of 5 pixels has 15 bytes and
    // is padded to 16, so one zero byte follows it.
    if (!write(padding, static_cast<std::size_t>(rowBytes - std::int64_t{pixels.width} * 3))) return false;
  }
  return true;
}

}  // namespace

std::vector<char> bitmapHeaders(std::int64_t width, std::int64_t height, const std::optional<Resolution>& resolution) {
  using little_endian::put16, little_endian::put32;
  const std::int64_t rowBytes = paddedRowBytes(width, 24);
  const std::int64_t headersSize = FileHeader::length + InfoHeader::length;
  // BMP keeps resolution as whole pixels per metre, so the value is rounded: 300 dots per inch is
  // about 11811.02 and becomes 11811. Without a resolution both fields are 0.
  const auto perMetre = [](double value) { return static_cast<std::uint32_t>(std::lround(value)); };
  const std::uint32_t xPerMetre = resolution ? perMetre(resolution->pixelsPerMetreX()) : 0;
  const std::uint32_t yPerMetre = resolution ? perMetre(resolution->pixelsPerMetreY()) : 0;

  std::vector<char> headers(static_cast<std::size_t>(headersSize), '\0');
  // A 24-bit picture has no colour table here, so the pixels begin right where the headers end.
  putFileHeader(headers, headersSize + rowBytes * height, headersSize);
  constexpr std::ptrdiff_t info = FileHeader::length;
  put32(headers, info + InfoHeader::biSize, InfoHeader::length);
  put32(headers, info + InfoHeader::biWidth, static_cast<std::uint32_t>(width));
  // A positive height tells readers that the bottom row comes first, which is the order both row
  // writers keep.
  put32(headers, info + InfoHeader::biHeight, static_cast<std::uint32_t>(height));
  put16(headers, info + InfoHeader::biPlanes, 1);
  put16(headers, info + InfoHeader::biBitCount, 24);
  put32(headers, info + InfoHeader::biCompression, biRgb);
  put32(headers, info + InfoHeader::biSizeImage, static_cast<std::uint32_t>(rowBytes * height));
  put32(headers, info + InfoHeader::biXPelsPerMeter, xPerMetre);
  put32(headers, info + InfoHeader::biYPelsPerMeter, yPerMetre);
  return headers;
}

bool writeBitmap(const foundation::ConstSurface& pixels, const WriteBytes& write,
                 const std::optional<Resolution>& resolution) {
  const std::int64_t width = pixels.width;
  const std::int64_t height = pixels.height;
  const std::vector<char> headers = bitmapHeaders(width, height, resolution);
  if (!write(headers.data(), headers.size())) return false;

  const std::int64_t rowBytes = paddedRowBytes(width, 24);
  // The max guards against dividing by zero for a picture of no width. The result is 0 once a
  // padded row exceeds the 4 MiB block, which happens from 1398102 pixels on.
  const std::int64_t rowsPerBlock = blockBytes / std::max<std::int64_t>(rowBytes, 1);
  if (rowsPerBlock == 0) return writeWideRows(pixels, rowBytes, write);
  // Two blocks: while the caller's thread writes one, the band threads
  // convert the next rows into the other, so that the conversion hides
  // behind the system's copying of the bytes.
  std::vector<unsigned char> blocks[2];
  for (std::vector<unsigned char>& block : blocks) block.resize(static_cast<std::size_t>(rowsPerBlock * rowBytes));  // padding stays 0
  // Rows count in file order, so file row 0 of a picture 100 high is its row 99. `first` is the
  // file row at the start of the block, and an empty range, with `to` below `from`, converts
  // nothing.
  const auto convert = [&](std::int64_t from, std::int64_t to, std::int64_t first, std::vector<unsigned char>& block) {
    for (std::int64_t row = from; row <= to; ++row) {
      bgrFromWords(pixels.row(static_cast<std::int32_t>(height - 1 - row)), block.data() + (row - first) * rowBytes,
                   width);
    }
  };
  const auto rowsFrom = [&](std::int64_t first) { return std::min(rowsPerBlock, height - first); };
  if (height == 0) return true;
  // The first block has nothing to hide behind, so all bands convert it before the loop starts.
  foundation::forEachRowBand(0, rowsFrom(0) - 1, width,
                             [&](std::int64_t from, std::int64_t to, int) { convert(from, to, 0, blocks[0]); });
  bool written = true;
  // At the start of each round blocks[k % 2] already holds the rows from `first`. The round writes
  // them and fills the other block for the round after.
  for (std::int64_t first = 0, k = 0; first < height; first += rowsPerBlock, ++k) {  // rows in file order
    std::vector<unsigned char>& block = blocks[k % 2];
    const std::int64_t next = first + rowsPerBlock;
    const std::int64_t nextRows = next < height ? rowsFrom(next) : 0;
    // One band writes; the others, where there are others, convert.
    const int converters = foundation::bandCount(nextRows * width, nextRows) - 1;
    if (converters == 0) {
      if (!write(block.data(), static_cast<std::size_t>(rowsFrom(first) * rowBytes))) return false;
      convert(next, next + nextRows - 1, next, blocks[(k + 1) % 2]);
      continue;
    }
    // Each band touches its own data: band 0 only reads the current block, and the others fill
    // separate rows of the next one. Writes stay in file order because a round makes just one.
    foundation::forEachBand(converters + 1, [&](int band) {
      if (band == 0) {
        written = write(block.data(), static_cast<std::size_t>(rowsFrom(first) * rowBytes));
        return;
      }
      // Bands 1 to `converters` share the rows without gap or overlap, as each ends just before
      // the next begins: 10 rows among 3 converters go as 0..2, 3..5 and 6..9.
      const std::int64_t from = next + nextRows * (band - 1) / converters;
      const std::int64_t to = next + nextRows * band / converters - 1;
      convert(from, to, next, blocks[(k + 1) % 2]);
    });
    // Checked after the bands are done, as a return inside the lambda would leave only the lambda.
    // The rows converted meanwhile are dropped.
    if (!written) return false;
  }
  return true;
}

}  // namespace codecs
