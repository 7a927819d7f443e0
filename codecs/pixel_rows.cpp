#include "codecs/pixel_rows.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace codecs {
namespace {

using foundation::PixelWord;

PixelWord wordOf(const unsigned char* pixel, const StoredPixel& p) {
  return pixel[p.red] | pixel[p.green] << 8 | static_cast<std::uint32_t>(pixel[p.blue]) << 16 | foundation::opaqueBits;
}

#ifdef __SSE2__
bool blueGreenRed(const StoredPixel& p) { return p.blue == 0 && p.green == 1 && p.red == 2; }
bool redGreenBlue(const StoredPixel& p) { return p.red == 0 && p.green == 1 && p.blue == 2; }

// Four pixels, one a 32-bit lane, with their first and third bytes swapped
// and the fourth cleared: blue, green, red to red, green, blue and back.
__m128i swapOuterBytes(__m128i v) {
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i middle = _mm_set1_epi32(0xFF00);
  const __m128i high = _mm_set1_epi32(0xFF0000);
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low), _mm_and_si128(v, middle)),
                      _mm_and_si128(_mm_slli_epi32(v, 16), high));
}

// Blue, green, red pixels, or with `redFirst` red, green, blue ones, into
// words. Sixteen bytes are loaded for four pixels, so with 3-byte pixels two
// more must follow them.
template <int bytesPerPixel, bool redFirst>
std::int64_t wordsFromColourBytes(const unsigned char* from, PixelWord* to, std::int64_t count,
                                  const StoredPixel& layout) {
  std::int64_t i = 0;
  // Stored past the cache, which needs 16-byte places: the picture is far larger than the cache.
  for (; i < count && reinterpret_cast<std::uintptr_t>(to + i) % 16 != 0; ++i)
    to[i] = wordOf(from + i * bytesPerPixel, layout);
  const __m128i colours = _mm_set1_epi32(0xFFFFFF);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(foundation::opaqueBits));
  for (; i + (bytesPerPixel == 3 ? 6 : 4) <= count; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * bytesPerPixel));
    if constexpr (bytesPerPixel == 3) {  // pixel k to lane k
      const __m128i first = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
      const __m128i second = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
      v = _mm_unpacklo_epi64(first, second);
    }
    v = redFirst ? _mm_and_si128(v, colours) : swapOuterBytes(v);
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_or_si128(v, opaque));
  }
  _mm_sfence();  // the streamed words are seen before anything written after them
  return i;
}
#endif

}  // namespace

void wordsFromStoredPixels(const unsigned char* from, PixelWord* to, std::int64_t count, const StoredPixel& layout) {
  std::int64_t i = 0;
#ifdef __SSE2__
  if (blueGreenRed(layout)) {
    i = layout.bytes == 3 ? wordsFromColourBytes<3, false>(from, to, count, layout)
                          : wordsFromColourBytes<4, false>(from, to, count, layout);
  } else if (redGreenBlue(layout)) {
    i = layout.bytes == 3 ? wordsFromColourBytes<3, true>(from, to, count, layout)
                          : wordsFromColourBytes<4, true>(from, to, count, layout);
  }
#endif
  for (; i < count; ++i) to[i] = wordOf(from + i * layout.bytes, layout);
}

void bgrFromWords(const PixelWord* from, unsigned char* to, std::int64_t count) {
  std::int64_t i = 0;
#ifdef __SSE2__
  // Four words to twelve bytes: the two pixels of each 64-bit half joined
  // into six bytes, then the halves' six bytes joined.
  const __m128i firstOfHalf = _mm_set1_epi64x(0xFFFFFF);
  const __m128i secondOfHalf = _mm_set1_epi64x(0xFFFFFF000000);
  const __m128i lowSix = _mm_set_epi64x(0, 0xFFFFFFFFFFFF);
  const __m128i nextSix = _mm_set_epi64x(0xFFFFFFFF, static_cast<long long>(0xFFFF000000000000));
  for (; i + 4 <= count; i += 4, to += 12) {
    const __m128i w = swapOuterBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    const __m128i halves = _mm_or_si128(_mm_and_si128(w, firstOfHalf), _mm_and_si128(_mm_srli_epi64(w, 8), secondOfHalf));
    const __m128i bytes = _mm_or_si128(_mm_and_si128(halves, lowSix), _mm_and_si128(_mm_srli_si128(halves, 2), nextSix));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), bytes);
    const auto last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
    std::memcpy(to + 8, &last, 4);
  }
#endif
  for (; i < count; ++i, to += 3) {
    const PixelWord word = from[i];
    to[0] = static_cast<unsigned char>(word >> 16);
    to[1] = static_cast<unsigned char>(word >> 8);
    to[2] = static_cast<unsigned char>(word);
  }
}

}  // namespace codecs
