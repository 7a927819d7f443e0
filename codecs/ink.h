#pragma once

#include <cstdint>
#include <functional>

#include "foundation/surface.h"

namespace codecs {

// Which pixels of a work picture are ink in a 1-bit result. A black pixel is
// ink and a white one is not; any other pixel was left as the source had it
// (outside the region, row 0 and column 0) and takes the object colour: ink
// when the object colour is dark, as paper at or above the level is inside
// the region.
struct InkRule {
  explicit InkRule(std::int32_t objectColour);
  bool objectIsInk;
};

// One row of `count` pixels as bits, the first pixel in the high bit of the
// first byte, a set bit for ink when `inkIsOne`, for paper otherwise; the
// last byte's unused bits are 0.
void packInkRow(const foundation::PixelWord* row, std::int64_t count, const InkRule& rule, bool inkIsOne,
                unsigned char* bits);

// Bytes of one packed row.
constexpr std::int64_t packedRowBytes(std::int64_t width) { return (width + 7) / 8; }

// Row y of a picture as packInkRow packs it (a set bit for ink when
// `inkIsOne`), handed on while a writer packs it, so that a caller can
// measure the result without a pass over its pixels of its own.
using PackedRowSeen = std::function<void(std::int32_t y, const unsigned char* bits, bool inkIsOne)>;

// Packs the picture's rows, top to bottom, each handed to `each`.
void packRows(const foundation::ConstSurface& picture, const InkRule& rule, bool inkIsOne, const PackedRowSeen& each);

}  // namespace codecs
