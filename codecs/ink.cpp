#include "codecs/ink.h"

#include <array>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace codecs {

namespace {
constexpr foundation::Colour black = 0x000000;
constexpr foundation::Colour white = 0xFFFFFF;

// Ink bits of `count` pixels (at most 8), the first in bit 7. With a dark
// object colour everything but white is ink, with a light one only black.
template <bool objectIsInk>
unsigned inkBits(const foundation::PixelWord* pixels, std::int64_t count) {
  unsigned byte = 0;
  for (std::int64_t x = 0; x < count; ++x) {
    const foundation::Colour colour = foundation::colourOf(pixels[x]);
    const bool ink = objectIsInk ? colour != white : colour == black;
    byte |= static_cast<unsigned>(ink) << (7 - x);
  }
  return byte;
}

#ifdef __SSE2__
// Bit order reversed: the vector's masks put the first pixel in bit 0.
constexpr std::array<unsigned char, 256> reversedBits = [] {
  std::array<unsigned char, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned reversed = 0;
    for (unsigned bit = 0; bit < 8; ++bit) reversed |= (byte >> bit & 1u) << (7 - bit);
    table[byte] = static_cast<unsigned char>(reversed);
  }
  return table;
}();

// Bytes of 16 pixels at a time; returns the pixels done.
template <bool objectIsInk>
std::int64_t packSixteens(const foundation::PixelWord* row, std::int64_t count, unsigned flip, unsigned char* bits) {
  const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
  const __m128i compared = _mm_set1_epi32(static_cast<int>(objectIsInk ? white : black));
  const auto matches = [&](const foundation::PixelWord* pixels) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    return _mm_cmpeq_epi32(_mm_and_si128(words, colourMask), compared);  // all ones where equal
  };
  std::int64_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m128i low = _mm_packs_epi32(matches(row + x), matches(row + x + 4));
    const __m128i high = _mm_packs_epi32(matches(row + x + 8), matches(row + x + 12));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
    if (objectIsInk) mask = ~mask;  // ink is what is not white
    bits[x / 8] = static_cast<unsigned char>(reversedBits[mask & 0xFF] ^ flip);
    bits[x / 8 + 1] = static_cast<unsigned char>(reversedBits[mask >> 8 & 0xFF] ^ flip);
  }
  return x;
}
#endif

template <bool objectIsInk>
void packRow(const foundation::PixelWord* row, std::int64_t count, unsigned flip, unsigned char* bits) {
  std::int64_t x = 0;
#ifdef __SSE2__
  x = packSixteens<objectIsInk>(row, count, flip, bits);
#endif
  for (; x < count; x += 8) {
    const std::int64_t pixels = count - x < 8 ? count - x : 8;
    // Bits past the row's end stay 0 whatever they would stand for.
    const unsigned used = 0xFFu << (8 - pixels) & 0xFF;
    bits[x / 8] = static_cast<unsigned char>((inkBits<objectIsInk>(row + x, pixels) ^ flip) & used);
  }
}

}  // namespace

// The object colour is the grey of its low byte: dark below the middle.
InkRule::InkRule(std::int32_t objectColour) : objectIsInk((objectColour & 0xFF) < 128) {}

void packInkRow(const foundation::PixelWord* row, std::int64_t count, const InkRule& rule, bool inkIsOne,
                unsigned char* bits) {
  const unsigned flip = inkIsOne ? 0 : 0xFF;
  if (rule.objectIsInk) {
    packRow<true>(row, count, flip, bits);
  } else {
    packRow<false>(row, count, flip, bits);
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
