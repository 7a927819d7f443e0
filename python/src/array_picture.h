#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/bitmap.h"

namespace morvask55_python {

// An array's pixels as NumPy lays them out: rows and columns `rowStride` and
// `columnStride` bytes apart (any sign), `channels` samples of one, two bytes
// (uint8, uint16) `channelStride` bytes apart: 1 grey, 3 RGB, 4 RGBA.
struct ArrayPixels {
  const unsigned char* data = nullptr;
  std::int64_t height = 0;
  std::int64_t width = 0;
  int channels = 1;
  int sampleBytes = 1;
  std::ptrdiff_t rowStride = 0;
  std::ptrdiff_t columnStride = 0;
  std::ptrdiff_t channelStride = 0;
};

// The array as the picture a scan of it opens as: grey copied into the three
// components, 16 bits rounded to 8, alpha laid over white. Throws the
// picture files' errors for a picture without pixels or too large to hold.
codecs::Bitmap pictureOfArray(const ArrayPixels& pixels);

}  // namespace morvask55_python
