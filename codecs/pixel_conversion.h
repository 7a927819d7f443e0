#pragma once

#include <cstdint>

#include "foundation/surface.h"

// Conversions that every reader runs over a decoded row, in place.
namespace codecs {

// Pixels of R, G, B, alpha bytes with straight alpha, laid over white: each
// component becomes c * a / 255 + 255 - a, rounded; the top byte 0xFF.
void layStraightAlphaOverWhite(foundation::PixelWord* row, std::int64_t count);

// The same for premultiplied alpha, where c is already c * a / 255.
void layPremultipliedAlphaOverWhite(foundation::PixelWord* row, std::int64_t count);

// 16-bit value rounded to the nearest 8-bit one.
constexpr std::uint32_t roundTo8Bits(std::uint32_t value) { return (value * 255 + 32767) / 65535; }

}  // namespace codecs
