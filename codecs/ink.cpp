#include "codecs/ink.h"

#include <vector>

namespace codecs {

namespace {
constexpr foundation::Colour black = 0x000000;
constexpr foundation::Colour white = 0xFFFFFF;
}  // namespace

// The object colour is the grey of its low byte: dark below the middle.
InkRule::InkRule(std::int32_t objectColour) : objectIsInk((objectColour & 0xFF) < 128) {}

void packInkRow(const foundation::PixelWord* row, std::int64_t count, const InkRule& rule, bool inkIsOne,
                unsigned char* bits) {
  for (std::int64_t x0 = 0; x0 < count; x0 += 8) {
    unsigned byte = 0;
    const std::int64_t end = x0 + 8 < count ? x0 + 8 : count;
    for (std::int64_t x = x0; x < end; ++x) {
      const foundation::Colour colour = foundation::colourOf(row[x]);
      const bool ink = colour == black || (colour != white && rule.objectIsInk);
      byte |= static_cast<unsigned>(ink == inkIsOne) << (7 - (x - x0));
    }
    // Bits past the row's end stay 0 whatever they would stand for.
    if (end - x0 < 8) byte &= 0xFFu << (8 - (end - x0)) & 0xFF;
    bits[x0 / 8] = static_cast<unsigned char>(byte);
  }
}

void packRows(const foundation::ConstSurface& picture, const InkRule& rule, bool inkIsOne, const PackedRowSeen& each) {
  std::vector<unsigned char> row(static_cast<std::size_t>(packedRowBytes(picture.width)));
  for (std::int32_t y = 0; y < picture.height; ++y) {
    packInkRow(picture.row(y), picture.width, rule, inkIsOne, row.data());
    each(y, row.data(), inkIsOne);
  }
}

}  // namespace codecs
