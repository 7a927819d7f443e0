#include "codecs/orientation.h"

#include <algorithm>
#include <utility>
#include <stdexcept>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace codecs {
namespace {

using foundation::PixelWord;

constexpr Turn turns[9] = {
    {},                    // unused
    {},                    // 1 upright
    {false, true, false},  // 2 mirrored
    {false, true, true},   // 3 upside down
    {false, false, true},  // 4 mirrored upside down
    {true, false, false},  // 5 transposed
    {true, true, false},   // 6 turned a quarter to the left: turned right to stand upright
    {true, true, true},    // 7 transversed
    {true, false, true},   // 8 turned a quarter to the right: turned left
};

void turnInPlace(const foundation::Surface& picture, const Turn& turn) {
  for (std::int32_t y = 0; turn.mirrorRows && y < picture.height; ++y)
    std::reverse(picture.row(y), picture.row(y) + picture.width);
  for (std::int32_t y = 0; turn.flipRows && y < picture.height / 2; ++y)
    std::swap_ranges(picture.row(y), picture.row(y) + picture.width, picture.row(picture.height - 1 - y));
}

// Stored column x becomes shown row x (or its mirror), stored row y shown
// column y (or its mirror). Blocks of 64 x 64 words keep both sides in the
// cache; within a block 4 x 4 tiles are transposed in registers.
void transposeInto(const foundation::ConstSurface& stored, const foundation::Surface& shown, const Turn& turn) {
  constexpr std::int32_t block = 64;
  const std::int32_t w = stored.width;
  const std::int32_t h = stored.height;
  const auto shownRow = [&](std::int32_t x) { return shown.row(turn.flipRows ? w - 1 - x : x); };
  const auto column = [&](std::int32_t y) { return turn.mirrorRows ? h - 1 - y : y; };
  for (std::int32_t x0 = 0; x0 < w; x0 += block) {
    for (std::int32_t y0 = 0; y0 < h; y0 += block) {
      const std::int32_t x1 = std::min(w, x0 + block);
      const std::int32_t y1 = std::min(h, y0 + block);
      std::int32_t xTiles = x0;
#ifdef __SSE2__
      for (; xTiles + 4 <= x1; xTiles += 4) {
        std::int32_t y = y0;
        for (; y + 4 <= y1; y += 4) {
          __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored.row(y) + xTiles));
          __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored.row(y + 1) + xTiles));
          __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored.row(y + 2) + xTiles));
          __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored.row(y + 3) + xTiles));
          const __m128i a = _mm_unpacklo_epi32(r0, r1), b = _mm_unpacklo_epi32(r2, r3);
          const __m128i c = _mm_unpackhi_epi32(r0, r1), d = _mm_unpackhi_epi32(r2, r3);
          __m128i columns[4] = {_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b), _mm_unpacklo_epi64(c, d),
                                _mm_unpackhi_epi64(c, d)};
          for (int i = 0; i < 4; ++i) {
            // Mirrored, the four words go in the reverse order, ending at the mirror of y.
            const __m128i words = turn.mirrorRows ? _mm_shuffle_epi32(columns[i], 0x1B) : columns[i];
            PixelWord* to = shownRow(xTiles + i) + (turn.mirrorRows ? h - 4 - y : y);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), words);
          }
        }
        for (; y < y1; ++y)
          for (std::int32_t x = xTiles; x < xTiles + 4; ++x) shownRow(x)[column(y)] = stored.row(y)[x];
      }
#endif
      for (std::int32_t x = xTiles; x < x1; ++x) {
        PixelWord* to = shownRow(x);
        for (std::int32_t y = y0; y < y1; ++y) to[column(y)] = stored.row(y)[x];
      }
    }
  }
}

}  // namespace

Turn turnOf(int orientation) { return orientation >= 1 && orientation <= 8 ? turns[orientation] : turns[1]; }

PageInfo shownPage(PageInfo stored, const Turn& turn) {
  if (!turn.transpose) return stored;
  std::swap(stored.width, stored.height);
  if (stored.resolution) std::swap(stored.resolution->x, stored.resolution->y);
  return stored;
}

void decodeTurned(const foundation::Surface& shown, const Turn& turn, std::int32_t storedWidth,
                  std::int32_t storedHeight, const std::function<void(const foundation::Surface&)>& decodeStored) {
  if (!turn.transpose) {
    if (shown.width != storedWidth || shown.height != storedHeight)
      throw std::logic_error("picture of another shape than its page");
    decodeStored(shown);
    turnInPlace(shown, turn);
    return;
  }
  if (shown.width != storedHeight || shown.height != storedWidth)
    throw std::logic_error("picture of another shape than its turned page");
  std::vector<PixelWord> pixels(static_cast<std::size_t>(storedWidth) * static_cast<std::size_t>(storedHeight));
  const foundation::Surface stored{pixels.data(), storedWidth, storedHeight, storedWidth};
  decodeStored(stored);
  transposeInto(stored, shown, turn);
}

}  // namespace codecs
