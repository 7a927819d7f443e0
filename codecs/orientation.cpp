#include "codecs/orientation.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "foundation/row_bands.h"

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

// A band of stored rows, the first of them row `firstRow` of a picture
// `storedHeight` tall, copied into `shown`: stored column x becomes shown row
// x (or its mirror), stored row y shown column y (or its mirror). Blocks of
// 64 x 64 words keep both sides in the cache; within a block 4 x 4 tiles are
// transposed in registers. Only the band's columns firstColumn..endColumn - 1.
constexpr std::int32_t block = 64;

void transposeInto(const foundation::ConstSurface& band, std::int32_t firstRow, std::int32_t storedHeight,
                   const foundation::Surface& shown, const Turn& turn, std::int32_t firstColumn,
                   std::int32_t endColumn) {
  const std::int32_t w = band.width;
  const auto shownRow = [&](std::int32_t x) { return shown.row(turn.flipRows ? w - 1 - x : x); };
  const auto column = [&](std::int32_t y) { return turn.mirrorRows ? storedHeight - 1 - firstRow - y : firstRow + y; };
  for (std::int32_t x0 = firstColumn; x0 < endColumn; x0 += block) {
    for (std::int32_t y0 = 0; y0 < band.height; y0 += block) {
      const std::int32_t x1 = std::min(endColumn, x0 + block);
      const std::int32_t y1 = std::min(band.height, y0 + block);
      std::int32_t xTiles = x0;
#ifdef __SSE2__
      for (; xTiles + 4 <= x1; xTiles += 4) {
        std::int32_t y = y0;
        for (; y + 4 <= y1; y += 4) {
          const auto load = [&](std::int32_t row) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(band.row(row) + xTiles));
          };
          const __m128i r0 = load(y), r1 = load(y + 1), r2 = load(y + 2), r3 = load(y + 3);
          const __m128i a = _mm_unpacklo_epi32(r0, r1), b = _mm_unpacklo_epi32(r2, r3);
          const __m128i c = _mm_unpackhi_epi32(r0, r1), d = _mm_unpackhi_epi32(r2, r3);
          const __m128i columns[4] = {_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b), _mm_unpacklo_epi64(c, d),
                                      _mm_unpackhi_epi64(c, d)};
          for (int i = 0; i < 4; ++i) {
            // Mirrored, the four words go in the reverse order, ending at the mirror of y.
            const __m128i words = turn.mirrorRows ? _mm_shuffle_epi32(columns[i], 0x1B) : columns[i];
            PixelWord* to = shownRow(xTiles + i) + (turn.mirrorRows ? column(y + 3) : column(y));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), words);
          }
        }
        for (; y < y1; ++y)
          for (std::int32_t x = xTiles; x < xTiles + 4; ++x) shownRow(x)[column(y)] = band.row(y)[x];
      }
#endif
      for (std::int32_t x = xTiles; x < x1; ++x) {
        PixelWord* to = shownRow(x);
        for (std::int32_t y = y0; y < y1; ++y) to[column(y)] = band.row(y)[x];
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
                  std::int32_t storedHeight, std::int32_t bandRows, const BandDecoder& decodeRows) {
  if (!turn.transpose) {
    if (shown.width != storedWidth || shown.height != storedHeight)
      throw std::logic_error("picture of another shape than its page");
    decodeRows(shown, 0);
    turnInPlace(shown, turn);
    return;
  }
  if (shown.width != storedHeight || shown.height != storedWidth)
    throw std::logic_error("picture of another shape than its turned page");
  bandRows = std::clamp(bandRows, 1, storedHeight);
  // Left uninitialised: the decoder writes every word.
  const auto pixels = std::make_unique_for_overwrite<PixelWord[]>(static_cast<std::size_t>(storedWidth) *
                                                                  static_cast<std::size_t>(bandRows));
  for (std::int32_t first = 0; first < storedHeight; first += bandRows) {
    const foundation::Surface band{pixels.get(), storedWidth, std::min(bandRows, storedHeight - first), storedWidth};
    decodeRows(band, first);
    // Each thread copies columns of its own, which are shown rows of its own.
    const std::int32_t blocks = (storedWidth + block - 1) / block;
    foundation::forEachRowBand(0, blocks - 1, std::int64_t{block} * band.height,
                               [&](std::int64_t firstBlock, std::int64_t lastBlock, int) {
                                 transposeInto(band, first, storedHeight, shown, turn,
                                               static_cast<std::int32_t>(firstBlock * block),
                                               static_cast<std::int32_t>(std::min<std::int64_t>(storedWidth, (lastBlock + 1) * block)));
                               });
  }
}

}  // namespace codecs
