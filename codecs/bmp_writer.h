#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "codecs/little_endian.h"
#include "codecs/raster_headers.h"
#include "foundation/surface.h"

// Writing BMP files: 24 bits a pixel, rows bottom-up.
namespace codecs {

// Fills the file header at the start of `bytes` (a byte array already large
// enough) for a file of `fileSize` bytes whose pixels begin at `pixelOffset`.
template <class Bytes>
void putFileHeader(Bytes& bytes, std::int64_t fileSize, std::int64_t pixelOffset) {
  using raster_headers::FileHeader;
  bytes[FileHeader::bfType] = 'B';
  bytes[FileHeader::bfType + 1] = 'M';
  little_endian::put32(bytes, FileHeader::bfSize, static_cast<std::uint32_t>(fileSize));
  little_endian::put32(bytes, FileHeader::bfOffBits, static_cast<std::uint32_t>(pixelOffset));
}

// The file and info headers of a BMP file of width x height pixels, 24 bits
// a pixel; its rows of raster_headers::paddedRowBytes(width, 24) bytes follow
// them, the bottom row first.
std::vector<char> bitmapHeaders(std::int64_t width, std::int64_t height);

// Takes the next bytes of a file; false when they cannot be written.
using WriteBytes = std::function<bool(const void* bytes, std::size_t size)>;

// Writes `pixels` as a BMP file through `write`, converting a block of rows
// at a time (on several threads when it is large); false as soon as `write`
// refuses any.
bool writeBitmap(const foundation::ConstSurface& pixels, const WriteBytes& write);

}  // namespace codecs
