/*
 * Turns rows of pixels into object and background words by comparing each pixel's low byte with
 * one threshold, with a level of its own, or with marks made earlier by markRow. Large results are
 * written past the cache: the row is cut at 64-byte lines of the work picture, the whole lines go
 * to a vector kernel and the ends take plain stores. The kernel lists run from the widest
 * instruction set down, and the row functions use the first entry. After streaming its rows, a
 * thread has to call fenceStreamedStores before others rely on them.
 */
#include "segmentation/stream_kernels.h"

#include <algorithm>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace segmentation {

using foundation::PixelWord;

namespace {

// The low byte is compared as a signed number 0..255, so a threshold of 0 or less makes every
// pixel object and one above 255 makes none. At threshold 128, a byte of 128 is object and 127 is
// background.
bool isObject(PixelWord source, const LineThreshold& t) {
  return static_cast<std::int32_t>(source & 0xFFu) >= t.threshold;
}

// The level is the highest background intensity, hence the strict comparison: 127 here equals a
// threshold of 128. A level of -1 or less makes the pixel object whatever its byte, and 255 makes
// it background.
bool isObjectAt(PixelWord source, std::int64_t i, const PixelLevels& levels) {
  return static_cast<std::int32_t>(source & 0xFFu) > levels.backgroundUpTo[i];
}

// The address's position within its 64-byte line, 0 at a line's start.
std::uintptr_t lineOffset(const PixelWord* p) { return reinterpret_cast<std::uintptr_t>(p) & 63u; }

// A row's pixels 0..length - 1 cut where stores past the cache need it:
// one(i) for each pixel before the first whole cache line of `work` and
// after its last, which take plain stores, since stores past the cache of
// part of a line cost as much as the whole line's, each; lines(i, count) for
// the whole lines between.
template <class One, class Lines>
void byWholeLines(const PixelWord* work, std::int64_t length, One one, Lines lines) {
  std::int64_t i = 0;
  // With `work` 16 bytes into a line and a length of 100, 12 pixels go one by one up to the next
  // line, 5 whole lines cover 80 more and the last loop takes the remaining 8. A row too short to
  // reach a line start ends in this loop.
  for (; i < length && lineOffset(work + i) != 0; ++i) one(i);
  const std::int64_t count = (length - i) / lineWords;
  if (count > 0) {
    lines(i, count);
    i += count * lineWords;
  }
  for (; i < length; ++i) one(i);
}

// lines(i, count) over the whole lines from word `first` on, `count` of
// them, a few at a time, each few after asking for the lines fetchAheadWords
// past it that the sweep still reads: those before word `end`.
template <class Lines>
void linesFetchingAhead(const PixelWord* source, std::int64_t first, std::int64_t count, std::int64_t end,
                        Lines lines) {
  constexpr std::int64_t fewLines = 16;
  for (std::int64_t done = 0; done < count; done += fewLines) {
    const std::int64_t at = first + done * lineWords;
    const std::int64_t few = std::min(fewLines, count - done);
    // Each batch asks for as many lines as it is about to process, so the windows of successive
    // batches adjoin and no line is asked for twice. Near the end of the sweep the window shrinks
    // to nothing.
    const std::int64_t fetchEnd = std::min(end, at + fetchAheadWords + few * lineWords);
    for (std::int64_t w = at + fetchAheadWords; w < fetchEnd; w += lineWords) fetchLine(source, w);
    lines(at, few);
  }
}

#if !defined(__SSE2__)
// The plain rule with plain stores; returns how many became object-grey.
std::int64_t thresholdRun(const PixelWord* source, PixelWord* work, std::int64_t length, const LineThreshold& t) {
  std::int64_t objectPixels = 0;
  for (std::int64_t i = 0; i < length; ++i) {
    const bool object = isObject(source[i], t);
    work[i] = object ? t.objectWord : t.backgroundWord;
    objectPixels += object;
  }
  return objectPixels;
}

// streamPieces with plain stores.
void piecesWithPlainStores(const PixelWord* source, PixelWord* work, std::span<const std::int64_t> ends,
                           std::int64_t* objects, const LineThreshold& t) {
  std::int64_t from = 0;
  // `from` moves on before k does, so it takes the end of the piece just done. Ends of 5, 5, 9
  // give pixels 0..4, an empty piece that leaves its count alone, and pixels 5..8.
  for (std::size_t k = 0; k < ends.size(); from = std::max(from, ends[k]), ++k) {
    if (ends[k] > from) objects[k] += thresholdRun(source + from, work + from, ends[k] - from, t);
  }
}
#endif

#if defined(__SSE2__)
// Four levels widened to 32 bits with their sign.
__m128i fourLevels(const std::int16_t* levels) {
  // Loads exactly 8 bytes, so nothing past the fourth level is read.
  const __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(levels));
  // Each level is doubled into both halves of its lane, and the arithmetic shift then keeps the
  // upper copy with its sign: -2 becomes FFFEFFFE and then -2 again.
  return _mm_srai_epi32(_mm_unpacklo_epi16(four, four), 16);
}

// `work` has to be at the start of a line, since the streaming stores need aligned addresses;
// `source` and the levels may lie anywhere.
void levelLinesSse2(const PixelWord* source, PixelWord* work, std::int64_t lines, const PixelLevels& levels) {
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i object = _mm_set1_epi32(static_cast<int>(levels.objectWord));
  const __m128i background = _mm_set1_epi32(static_cast<int>(levels.backgroundWord));
  for (std::int64_t line = 0; line < lines; ++line) {
    const std::int64_t at = line * lineWords;
    __m128i out[4];
    for (int k = 0; k < 4; ++k) {
      const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at + 4 * k));
      const __m128i isObject = _mm_cmpgt_epi32(_mm_and_si128(in, low), fourLevels(levels.backgroundUpTo + at + 4 * k));
      // SSE2 has no blend instruction, so the all-ones or all-zeros mask picks the word through
      // and, and-not and or.
      out[k] = _mm_or_si128(_mm_and_si128(isObject, object), _mm_andnot_si128(isObject, background));
    }
    for (int k = 0; k < 4; ++k) _mm_stream_si128(reinterpret_cast<__m128i*>(work + at + 4 * k), out[k]);
  }
}

// Each line is worked out whole before it is stored: the processor merges
// such stores into one line write.
std::int64_t streamLinesSse2(const PixelWord* source, PixelWord* work, std::int64_t lines, const LineThreshold& t) {
  const __m128i low = _mm_set1_epi32(0xFF);
  // The vector comparison is a strict "greater than", so "at least threshold" is tested as
  // "greater than threshold - 1".
  const __m128i belowThreshold = _mm_set1_epi32(t.threshold - 1);
  const __m128i object = _mm_set1_epi32(static_cast<int>(t.objectWord));
  const __m128i background = _mm_set1_epi32(static_cast<int>(t.backgroundWord));
  __m128i counted = _mm_setzero_si128();  // minus one per object pixel, per lane
  for (std::int64_t line = 0; line < lines; ++line) {
    const std::int64_t at = line * lineWords;
    __m128i out[4];
    for (int k = 0; k < 4; ++k) {
      const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at + 4 * k));
      const __m128i isObject = _mm_cmpgt_epi32(_mm_and_si128(in, low), belowThreshold);
      out[k] = _mm_or_si128(_mm_and_si128(isObject, object), _mm_andnot_si128(isObject, background));
      counted = _mm_add_epi32(counted, isObject);
    }
    for (int k = 0; k < 4; ++k) _mm_stream_si128(reinterpret_cast<__m128i*>(work + at + 4 * k), out[k]);
  }
  alignas(16) std::int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), counted);
  std::int64_t objectPixels = 0;
  // The lanes hold negative counts, so subtracting them gives the number of object pixels. A lane
  // falls by at most 4 a line, which leaves 32 bits enough for over 500 million lines.
  for (const std::int32_t lane : lanes) objectPixels -= lane;
  return objectPixels;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Set where the compiler accepts a target instruction set per function and can ask the processor
// at run time. The wider kernels are then built in even when the rest is compiled for plain
// x86-64, so they may be called only after the checks in the available... functions.
#define MORVASK_AVX2_KERNEL 1
// The same with 32-byte stores: on some processors a core writes past the
// cache twice as fast with them as with 16-byte ones.
__attribute__((target("avx2"))) std::int64_t streamLinesAvx2(const PixelWord* source, PixelWord* work,
                                                               std::int64_t lines, const LineThreshold& t) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256i belowThreshold = _mm256_set1_epi32(t.threshold - 1);
  const __m256i object = _mm256_set1_epi32(static_cast<int>(t.objectWord));
  const __m256i background = _mm256_set1_epi32(static_cast<int>(t.backgroundWord));
  __m256i counted = _mm256_setzero_si256();  // minus one per object pixel, per lane
  for (std::int64_t line = 0; line < lines; ++line) {
    const std::int64_t at = line * lineWords;
    __m256i out[2];
    for (int k = 0; k < 2; ++k) {
      const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + at + 8 * k));
      const __m256i isObject = _mm256_cmpgt_epi32(_mm256_and_si256(in, low), belowThreshold);
      // The blend selects byte by byte on the top bit; the mask is all ones or all zeros across a
      // lane, so whole words are taken.
      out[k] = _mm256_blendv_epi8(background, object, isObject);
      counted = _mm256_add_epi32(counted, isObject);
    }
    for (int k = 0; k < 2; ++k) _mm256_stream_si256(reinterpret_cast<__m256i*>(work + at + 8 * k), out[k]);
  }
  alignas(32) std::int32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), counted);
  std::int64_t objectPixels = 0;
  for (const std::int32_t lane : lanes) objectPixels -= lane;
  return objectPixels;
}

// One 64-byte store a line: a whole line leaves the core at once, where
// stores of half a line each wait in a write-combining buffer for the other
// half, and the processors with 512-bit stores run out of those buffers
// first.
__attribute__((target("avx512f"))) std::int64_t streamLinesAvx512(const PixelWord* source, PixelWord* work,
                                                                    std::int64_t lines, const LineThreshold& t) {
  const __m512i low = _mm512_set1_epi32(0xFF);
  const __m512i belowThreshold = _mm512_set1_epi32(t.threshold - 1);
  const __m512i object = _mm512_set1_epi32(static_cast<int>(t.objectWord));
  const __m512i background = _mm512_set1_epi32(static_cast<int>(t.backgroundWord));
  std::int64_t objectPixels = 0;
  for (std::int64_t line = 0; line < lines; ++line) {
    const std::int64_t at = line * lineWords;
    const __m512i in = _mm512_loadu_si512(source + at);
    // The comparison yields one bit per pixel, so the population count of the mask is the line's
    // number of object pixels.
    const __mmask16 isObject = _mm512_cmpgt_epi32_mask(_mm512_and_si512(in, low), belowThreshold);
    const __m512i out = _mm512_mask_blend_epi32(isObject, background, object);
    objectPixels += __builtin_popcount(isObject);
    // This store needs a 64-byte aligned address, which is why rows are cut at whole lines and not
    // merely at 16 bytes.
    _mm512_stream_si512(reinterpret_cast<__m512i*>(work + at), out);
  }
  return objectPixels;
}

__attribute__((target("avx2"))) void levelLinesAvx2(const PixelWord* source, PixelWord* work, std::int64_t lines,
                                                    const PixelLevels& levels) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256i object = _mm256_set1_epi32(static_cast<int>(levels.objectWord));
  const __m256i background = _mm256_set1_epi32(static_cast<int>(levels.backgroundWord));
  for (std::int64_t line = 0; line < lines; ++line) {
    const std::int64_t at = line * lineWords;
    __m256i out[2];
    for (int k = 0; k < 2; ++k) {
      const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + at + 8 * k));
      // Eight 16-bit levels are widened with their sign, so negative levels still compare below
      // every intensity. Pixels and levels share the index, so a caller that moves `source` on
      // must move the levels by as much.
      const __m256i level = _mm256_cvtepi16_epi32(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels.backgroundUpTo + at + 8 * k)));
      out[k] = _mm256_blendv_epi8(background, object, _mm256_cmpgt_epi32(_mm256_and_si256(in, low), level));
    }
    for (int k = 0; k < 2; ++k) _mm256_stream_si256(reinterpret_cast<__m256i*>(work + at + 8 * k), out[k]);
  }
}

__attribute__((target("avx512f"))) void levelLinesAvx512(const PixelWord* source, PixelWord* work,
                                                         std::int64_t lines, const PixelLevels& levels) {
  const __m512i low = _mm512_set1_epi32(0xFF);
  const __m512i object = _mm512_set1_epi32(static_cast<int>(levels.objectWord));
  const __m512i background = _mm512_set1_epi32(static_cast<int>(levels.backgroundWord));
  for (std::int64_t line = 0; line < lines; ++line) {
    const std::int64_t at = line * lineWords;
    const __m512i in = _mm512_loadu_si512(source + at);
    // The zero-masked widening: the plain one leaves the compiler warning of
    // an undefined register it fills whole anyway.
    const __m512i level = _mm512_maskz_cvtepi16_epi32(
        0xFFFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels.backgroundUpTo + at)));
    const __mmask16 isObject = _mm512_cmpgt_epi32_mask(_mm512_and_si512(in, low), level);
    _mm512_stream_si512(reinterpret_cast<__m512i*>(work + at), _mm512_mask_blend_epi32(isObject, background, object));
  }
}
#endif

}  // namespace

// Lists the kernels this processor can run, widest first, so that entry 0 is the preferred one.
// Without SSE2 the list stays empty, and entry 0 is therefore used only in code compiled under
// __SSE2__.
LevelLineKernels availableLevelLineKernels() {
  LevelLineKernels found;
#if defined(MORVASK_AVX2_KERNEL)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) found.kernels[found.count++] = levelLinesAvx512;
  if (__builtin_cpu_supports("avx2")) found.kernels[found.count++] = levelLinesAvx2;
#endif
#if defined(__SSE2__)
  found.kernels[found.count++] = levelLinesSse2;
#endif
  return found;
}

// Plain stores throughout, so any alignment will do and no fence is needed afterwards.
void thresholdAgainstLevels(const PixelWord* source, PixelWord* work, std::int64_t length, const PixelLevels& levels) {
  for (std::int64_t i = 0; i < length; ++i) {
    work[i] = isObjectAt(source[i], i, levels) ? levels.objectWord : levels.backgroundWord;
  }
}

bool worthStreaming(std::int64_t pixels) {
  constexpr std::int64_t cachedBytes = std::int64_t{8} << 20;
  // The factor 2 counts the source and the work picture. At 4 bytes a pixel the limit is passed
  // above 1048576 pixels: a region of 1024 x 1024 is still written through the cache, one of 1024
  // x 1025 is streamed.
  return canStreamPastCache() && pixels * 2 * static_cast<std::int64_t>(sizeof(PixelWord)) > cachedBytes;
}

LineKernels availableLineKernels() {
  LineKernels found;
#if defined(MORVASK_AVX2_KERNEL)
  __builtin_cpu_init();  // this may run among the static initialisers, before the compiler's own
  if (__builtin_cpu_supports("avx512f")) found.kernels[found.count++] = streamLinesAvx512;
  if (__builtin_cpu_supports("avx2")) found.kernels[found.count++] = streamLinesAvx2;
#endif
#if defined(__SSE2__)
  found.kernels[found.count++] = streamLinesSse2;
#endif
  return found;
}

#if defined(__SSE2__)
namespace {
// Chosen while the program's static objects are set up, so a static initialiser elsewhere that
// called streamPieces could find it still null. The other row functions choose their kernels at
// the first call instead.
const LineKernel streamLines = availableLineKernels().kernels[0];
}  // namespace

bool canStreamPastCache() { return true; }

// Piece k runs from the previous end up to, but not including, ends[k]. The ends must be in rising
// order and there must be at least one. Counts are added to objects, not set, so the caller
// decides where they start.
void streamPieces(const PixelWord* source, PixelWord* work, std::span<const std::int64_t> ends,
                  std::int64_t* objects, const LineThreshold& t) {
  std::size_t piece = 0;
  // The piece only moves forward, so pixels have to be asked for in rising order. Empty pieces are
  // stepped over, and the search stops in time because every pixel asked for lies before the last
  // end.
  auto pieceOf = [&](std::int64_t i) {
    while (ends[piece] <= i) ++piece;
    return piece;
  };
  // The pixels before the first whole line and after the last: plain
  // stores, as in byWholeLines.
  auto one = [&](std::int64_t i) {
    const bool object = isObject(source[i], t);
    work[i] = object ? t.objectWord : t.backgroundWord;
    objects[pieceOf(i)] += object;
  };
  const std::int64_t length = ends.back();
  std::int64_t i = 0;
  for (; i < length && lineOffset(work + i) != 0; ++i) one(i);
  while (i + lineWords <= length) {
    const std::size_t k = pieceOf(i);
    const std::int64_t lines = (ends[k] - i) / lineWords;
    if (lines > 0) {
      // The fetching limit is the row's end, not the piece's, so the lines of the pieces that
      // follow are asked for in time.
      linesFetchingAhead(source, i, lines, length, [&](std::int64_t at, std::int64_t few) {
        objects[k] += streamLines(source + at, work + at, few, t);
      });
      i += lines * lineWords;
      continue;
    }
    // A line that a piece ends inside: stored whole, its objects counted
    // piece by piece.
    streamLines(source + i, work + i, 1, t);
    // The kernel's own total is dropped since it cannot be split between pieces. Counting from the
    // source avoids reading back the line that was just sent past the cache.
    for (std::int64_t j = i; j < i + lineWords; ++j) objects[pieceOf(j)] += isObject(source[j], t);
    i += lineWords;
  }
  for (; i < length; ++i) one(i);
}

void streamAgainstLevels(const PixelWord* source, PixelWord* work, std::int64_t length, const PixelLevels& levels) {
  // A local static is initialised once even when several row bands arrive here together.
  static const LevelLineKernel levelLines = availableLevelLineKernels().kernels[0];
  byWholeLines(
      work, length,
      [&](std::int64_t i) { work[i] = isObjectAt(source[i], i, levels) ? levels.objectWord : levels.backgroundWord; },
      [&](std::int64_t i, std::int64_t lines) {
        linesFetchingAhead(source, i, lines, length, [&](std::int64_t at, std::int64_t few) {
          // The kernel counts from 0 at the pointers it is given, so the levels are moved on by
          // `at` just like both pictures.
          levelLines(source + at, work + at, few, {levels.backgroundUpTo + at, levels.objectWord, levels.backgroundWord});
        });
      });
}

// Streamed stores are weakly ordered, so another thread could otherwise see the work as finished
// before its pixels. The fence covers only the calling thread's stores, so each band needs its
// own, after its last row.
void fenceStreamedStores() { _mm_sfence(); }
#else
void streamAgainstLevels(const PixelWord* source, PixelWord* work, std::int64_t length, const PixelLevels& levels) {
  thresholdAgainstLevels(source, work, length, levels);
}

// Keeps worthStreaming false for every size, so callers that ask it stay with plain stores.
bool canStreamPastCache() { return false; }

void streamPieces(const PixelWord* source, PixelWord* work, std::span<const std::int64_t> ends,
                  std::int64_t* objects, const LineThreshold& t) {
  piecesWithPlainStores(source, work, ends, objects, t);
}

void fenceStreamedStores() {}
#endif

namespace {

// The lowest bit of a group is its first pixel: bit 37 is bit 5 of marks[2].
bool markedAt(const std::uint16_t* marks, std::int64_t bit) { return ((marks[bit / 16] >> (bit % 16)) & 1u) != 0; }

// `count` is at most 16, the size of a group, and the bits from `count` on stay 0. Bytes 10, 200
// and 130 at threshold 128 set bits 1 and 2, giving 6.
std::uint16_t marksOf(const PixelWord* source, std::int64_t count, std::int32_t threshold) {
  std::uint32_t bits = 0;
  for (std::int64_t j = 0; j < count; ++j) bits |= std::uint32_t{static_cast<std::int32_t>(source[j] & 0xFFu) >= threshold} << j;
  return static_cast<std::uint16_t>(bits);
}

#if defined(__SSE2__)
// The 16 marks from bit `bit` on; reads the next group only where they reach into it.
std::uint32_t sixteenMarksAt(const std::uint16_t* marks, std::int64_t bit) {
  const std::int64_t group = bit / 16;
  const auto shift = static_cast<int>(bit % 16);
  std::uint32_t bits = marks[group];
  // From bit 37, the low 11 marks come from group 2 and the top 5 from group 3. With a shift of 0
  // the next group is not needed and may lie past the end of the marks.
  if (shift != 0) bits |= std::uint32_t{marks[group + 1]} << 16;
  return (bits >> shift) & 0xFFFFu;
}

void markSse2(const PixelWord* source, std::uint16_t* marks, std::int64_t groups, std::int32_t threshold) {
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i belowThreshold = _mm_set1_epi32(threshold - 1);
  for (std::int64_t g = 0; g < groups; ++g) {
    int bits = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16 * g + 4 * k));
      // The move-mask gathers the top bit of each lane into 4 bits, and the shift puts them in
      // place, so that pixel 0 ends in bit 0 as in marksOf.
      bits |= _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_and_si128(in, low), belowThreshold))) << (4 * k);
    }
    marks[g] = static_cast<std::uint16_t>(bits);
  }
}

void writeMarkedSse2(const std::uint16_t* marks, std::int64_t firstBit, PixelWord* work, std::int64_t lines,
                     PixelWord objectWord, PixelWord backgroundWord) {
  const __m128i lanes = _mm_setr_epi32(1, 2, 4, 8);
  const __m128i object = _mm_set1_epi32(static_cast<int>(objectWord));
  const __m128i background = _mm_set1_epi32(static_cast<int>(backgroundWord));
  for (std::int64_t line = 0; line < lines; ++line) {
    const std::uint32_t bits = sixteenMarksAt(marks, firstBit + line * lineWords);
    for (int k = 0; k < 4; ++k) {
      // Each lane gets the same four marks and keeps only its own bit, so comparing with `lanes`
      // turns a set mark into an all-ones mask. Marks 0101 select lanes 0 and 2.
      const __m128i set = _mm_and_si128(_mm_set1_epi32(static_cast<int>((bits >> (4 * k)) & 15u)), lanes);
      const __m128i isObject = _mm_cmpeq_epi32(set, lanes);
      const __m128i out = _mm_or_si128(_mm_and_si128(isObject, object), _mm_andnot_si128(isObject, background));
      _mm_stream_si128(reinterpret_cast<__m128i*>(work + line * lineWords + 4 * k), out);
    }
  }
}
#endif

#if defined(MORVASK_AVX2_KERNEL)
__attribute__((target("avx2"))) void markAvx2(const PixelWord* source, std::uint16_t* marks, std::int64_t groups,
                                              std::int32_t threshold) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256i belowThreshold = _mm256_set1_epi32(threshold - 1);
  for (std::int64_t g = 0; g < groups; ++g) {
    int bits = 0;
    for (int k = 0; k < 2; ++k) {
      const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 16 * g + 8 * k));
      const __m256i isObject = _mm256_cmpgt_epi32(_mm256_and_si256(in, low), belowThreshold);
      bits |= _mm256_movemask_ps(_mm256_castsi256_ps(isObject)) << (8 * k);
    }
    marks[g] = static_cast<std::uint16_t>(bits);
  }
}

__attribute__((target("avx2"))) void writeMarkedAvx2(const std::uint16_t* marks, std::int64_t firstBit,
                                                     PixelWord* work, std::int64_t lines, PixelWord objectWord,
                                                     PixelWord backgroundWord) {
  const __m256i lanes = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  const __m256i object = _mm256_set1_epi32(static_cast<int>(objectWord));
  const __m256i background = _mm256_set1_epi32(static_cast<int>(backgroundWord));
  for (std::int64_t line = 0; line < lines; ++line) {
    const std::uint32_t bits = sixteenMarksAt(marks, firstBit + line * lineWords);
    for (int k = 0; k < 2; ++k) {
      // As in the SSE2 version, with eight marks spread over eight lanes.
      const __m256i set = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>((bits >> (8 * k)) & 255u)), lanes);
      const __m256i out = _mm256_blendv_epi8(background, object, _mm256_cmpeq_epi32(set, lanes));
      _mm256_stream_si256(reinterpret_cast<__m256i*>(work + line * lineWords + 8 * k), out);
    }
  }
}

__attribute__((target("avx512f"))) void markAvx512(const PixelWord* source, std::uint16_t* marks,
                                                   std::int64_t groups, std::int32_t threshold) {
  const __m512i low = _mm512_set1_epi32(0xFF);
  const __m512i belowThreshold = _mm512_set1_epi32(threshold - 1);
  for (std::int64_t g = 0; g < groups; ++g) {
    const __m512i in = _mm512_loadu_si512(source + 16 * g);
    // The comparison mask already has the layout of a group, lowest bit first, and is stored as it
    // is.
    marks[g] = _mm512_cmpgt_epi32_mask(_mm512_and_si512(in, low), belowThreshold);
  }
}

__attribute__((target("avx512f"))) void writeMarkedAvx512(const std::uint16_t* marks, std::int64_t firstBit,
                                                          PixelWord* work, std::int64_t lines, PixelWord objectWord,
                                                          PixelWord backgroundWord) {
  const __m512i object = _mm512_set1_epi32(static_cast<int>(objectWord));
  const __m512i background = _mm512_set1_epi32(static_cast<int>(backgroundWord));
  for (std::int64_t line = 0; line < lines; ++line) {
    // The marks serve directly as the blend mask, so they need no spreading over lanes.
    const auto bits = static_cast<__mmask16>(sixteenMarksAt(marks, firstBit + line * lineWords));
    _mm512_stream_si512(reinterpret_cast<__m512i*>(work + line * lineWords),
                        _mm512_mask_blend_epi32(bits, background, object));
  }
}
#endif

}  // namespace

MarkKernels availableMarkKernels() {
  MarkKernels found;
  // The count grows only after both are stored, so mark[i] and write[i] belong to the same
  // instruction set.
  auto add = [&](MarkKernel mark, MarkedLineKernel write) {
    found.mark[found.count] = mark;
    found.write[found.count++] = write;
  };
#if defined(MORVASK_AVX2_KERNEL)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) add(markAvx512, writeMarkedAvx512);
  if (__builtin_cpu_supports("avx2")) add(markAvx2, writeMarkedAvx2);
#endif
#if defined(__SSE2__)
  add(markSse2, writeMarkedSse2);
#endif
  // Counts as a use of `add` in builds where neither block above is compiled in.
  static_cast<void>(add);
  return found;
}

// `marks` needs one group for each 16 pixels begun: a row of 40 fills two groups through the
// kernel and puts its last 8 marks in marks[2]. The remainder is read pixel by pixel, so nothing
// past `length` is touched.
void markRow(const PixelWord* source, std::uint16_t* marks, std::int64_t length, std::int32_t threshold) {
  const std::int64_t groups = length / 16;
#if defined(__SSE2__)
  static const MarkKernel mark = availableMarkKernels().mark[0];
  mark(source, marks, groups, threshold);
#else
  for (std::int64_t g = 0; g < groups; ++g) marks[g] = marksOf(source + 16 * g, 16, threshold);
#endif
  if (length % 16 != 0) marks[groups] = marksOf(source + 16 * groups, length % 16, threshold);
}

// Mark firstBit + i decides work[i], so a stretch may start in the middle of a group. The cut into
// lines follows the address of `work` alone, and the kernels realign the marks to it through
// sixteenMarksAt.
void streamMarkedRow(const std::uint16_t* marks, std::int64_t firstBit, PixelWord* work, std::int64_t length,
                     PixelWord objectWord, PixelWord backgroundWord) {
  auto one = [&](std::int64_t i) { work[i] = markedAt(marks, firstBit + i) ? objectWord : backgroundWord; };
#if defined(__SSE2__)
  static const MarkedLineKernel write = availableMarkKernels().write[0];
  byWholeLines(work, length, one, [&](std::int64_t i, std::int64_t lines) {
    write(marks, firstBit + i, work + i, lines, objectWord, backgroundWord);
  });
#else
  for (std::int64_t i = 0; i < length; ++i) one(i);
#endif
}

}  // namespace segmentation
