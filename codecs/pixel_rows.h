#pragma once

#include <cstdint>

#include "foundation/surface.h"

// Rows of pixels between the bytes of a BMP or TIFF file and the pictures'
// RGBX words, converted in bulk: these run over every pixel of a large scan.
namespace codecs {

// Where the colours sit in a stored pixel of 3 or 4 bytes: the byte of each.
struct StoredPixel {
  int bytes = 3;
  int red = 2;
  int green = 1;
  int blue = 0;
};

// `count` stored pixels, `layout.bytes` apart, into words.
void wordsFromStoredPixels(const unsigned char* from, foundation::PixelWord* to, std::int64_t count,
                           const StoredPixel& layout);

// `count` words into 3-byte pixels: blue, green, red.
void bgrFromWords(const foundation::PixelWord* from, unsigned char* to, std::int64_t count);

}  // namespace codecs
