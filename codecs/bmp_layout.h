#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "codecs/byte_source.h"
#include "codecs/pixel_rows.h"
#include "codecs/raster_headers.h"

// What a BMP file's headers say, checked against the file before any pixel is read.
namespace codecs {

// Whether `bits` is a bit count that BMP files have.
bool knownBitCount(std::uint32_t bits);

// What the BMP headers promise, checked against the file before any pixel is
// read: Qt accepts pixel data cut short and shows the missing rows as black.
struct BitmapLayout {
  std::int64_t width = 0;
  std::int64_t height = 0;  // rows; the file's height is negative for top-down rows
  bool topDown = false;
  std::uint32_t bitCount = 0;
  std::uint32_t compression = raster_headers::biRgb;
  std::vector<char> info;         // the info header as read
  std::vector<char> colourTable;  // with the bit masks that follow a 40-byte header
  std::int64_t pixelOffset = 0;   // where the pixels begin; never inside the headers
  std::int64_t rowBytes = 0;      // uncompressed rows

  bool runLength() const { return compression == raster_headers::biRle8 || compression == raster_headers::biRle4; }
};

// Reads and checks the headers of the BMP file that `file` holds. Throws
// EInvalidGraphic (messages::bitmapNotValid) for headers that make no picture,
// EReadError for a file shorter than they say, EOutOfResources for a picture
// too large to hold.
BitmapLayout checkBitmapHeaders(ByteSource& file);

// Uncompressed 24- and 32-bit rows whose colours take a byte each: where
// those bytes are. Nothing for any other layout.
std::optional<StoredPixel> storedPixel(const BitmapLayout& layout);

}  // namespace codecs
