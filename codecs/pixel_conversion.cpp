/*
 * Blends rows of pixels into opaque ones on white; one template serves both kinds of alpha, which
 * differ only in whether the colour is scaled first.
 */
#include "codecs/pixel_conversion.h"

namespace codecs {
namespace {

// c * a / 255 rounded, for c and a in 0..255.
constexpr std::uint32_t scaled(std::uint32_t c, std::uint32_t a) {
  // Rounds without a division: 200 at alpha 128 gives 25728, then (25728 + 100) >> 8 = 100.
  const std::uint32_t product = c * a + 128;
  return (product + (product >> 8)) >> 8;
}

template <bool premultiplied>
void layOverWhite(foundation::PixelWord* row, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    const foundation::PixelWord word = row[i];
    const std::uint32_t alpha = word >> 24;
    if (alpha == 0xFF) continue;
    std::uint32_t result = foundation::opaqueBits;
    for (int shift = 0; shift < 24; shift += 8) {
      const std::uint32_t c = word >> shift & 0xFF;
      const std::uint32_t over = (premultiplied ? c : scaled(c, alpha)) + 255 - alpha;
      // A premultiplied component larger than its alpha would pass 255 and spill into the next
      // component's bits.
      result |= (over > 255 ? 255 : over) << shift;
    }
    row[i] = result;
  }
}

}  // namespace

void layStraightAlphaOverWhite(foundation::PixelWord* row, std::int64_t count) { layOverWhite<false>(row, count); }

void layPremultipliedAlphaOverWhite(foundation::PixelWord* row, std::int64_t count) {
  layOverWhite<true>(row, count);
}

}  // namespace codecs
