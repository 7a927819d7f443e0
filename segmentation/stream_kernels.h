#pragma once

#include <cstdint>
#include <span>

#include "foundation/surface.h"

namespace segmentation {

// Thresholding of whole 64-byte cache lines with stores that bypass the
// cache, for sweeps that write far more than the cache holds.
inline constexpr std::int64_t lineWords = 64 / sizeof(foundation::PixelWord);

// The processor fetches a sweep's lines ahead by itself only within a page,
// so a sweep that reads whole rows would wait at the start of every page:
// such sweeps ask for the lines this far ahead themselves.
inline constexpr std::int64_t fetchAheadWords = 4096 / sizeof(foundation::PixelWord);

// Asks for the line of the word `offset` past `pixels`. An address is worked
// out, not a pointer: it may lie past the picture, and a prefetch never faults.
inline void fetchLine(const foundation::PixelWord* pixels, std::int64_t offset) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(pixels) +
                                                   static_cast<std::uintptr_t>(offset) * sizeof(foundation::PixelWord)));
}

struct LineThreshold {
  std::int32_t threshold;  // 0..256: a pixel whose red byte is at least this is object
  foundation::PixelWord objectWord;
  foundation::PixelWord backgroundWord;
};

// Writes `lines` whole cache lines of the work picture from `work` on (a line
// boundary); returns how many became object-grey. The caller fences the
// stores (_mm_sfence) before others may read them.
using LineKernel = std::int64_t (*)(const foundation::PixelWord* source, foundation::PixelWord* work,
                                    std::int64_t lines, const LineThreshold& t);

// The kernels this processor can run, the first being the fastest; empty
// where the build has no vector kernel at all.
struct LineKernels {
  LineKernel kernels[3] = {};
  int count = 0;
};
LineKernels availableLineKernels();

// Whether this build has stores that bypass the cache; without them the
// routines below are plain loops and the fence does nothing.
bool canStreamPastCache();

// Whether a sweep that reads `pixels` pixels of the source and writes as many
// of the work picture should store past the cache: it touches more than the
// caches it can count on hold, so its lines are gone from them before
// anything reads them again, and a plain store would only read each line in
// to overwrite it.
bool worthStreaming(std::int64_t pixels);

// Thresholds pixels 0..ends.back() - 1 of a row from `source` into `work`,
// with stores that bypass the cache: a plain store first reads its cache line
// in, which for pixels written once costs as much again as the write. The
// pixels are pieces that follow each other, piece k ending before pixel
// ends[k]; objects[k] grows by the piece's object pixels. Whole lines, also
// where a piece ends inside a line.
void streamPieces(const foundation::PixelWord* source, foundation::PixelWord* work,
                  std::span<const std::int64_t> ends, std::int64_t* objects, const LineThreshold& t);

// Thresholding against a level for each pixel: pixel i is object where its
// red byte is above backgroundUpTo[i] (-2..255), the highest intensity that
// is still background there.
struct PixelLevels {
  const std::int16_t* backgroundUpTo;
  foundation::PixelWord objectWord;
  foundation::PixelWord backgroundWord;
};

// Writes `lines` whole cache lines of the work picture from `work` on (a line
// boundary), pixel i against levels.backgroundUpTo[i]; the caller fences.
using LevelLineKernel = void (*)(const foundation::PixelWord* source, foundation::PixelWord* work,
                                 std::int64_t lines, const PixelLevels& levels);

struct LevelLineKernels {
  LevelLineKernel kernels[3] = {};
  int count = 0;
};
LevelLineKernels availableLevelLineKernels();

// Pixels 0..length - 1 of a row against their levels, with plain stores.
void thresholdAgainstLevels(const foundation::PixelWord* source, foundation::PixelWord* work, std::int64_t length,
                            const PixelLevels& levels);
// The same with stores that bypass the cache, whole lines where the row
// allows it.
void streamAgainstLevels(const foundation::PixelWord* source, foundation::PixelWord* work, std::int64_t length,
                         const PixelLevels& levels);

// Marks of which pixels reach a level, for a second pass at that level that
// needs not read the source again: bit j of marks[k] tells pixel 16k + j.

// Marks `groups` groups of 16 pixels from `source` on: set where the red
// byte is at least `threshold` (0..256).
using MarkKernel = void (*)(const foundation::PixelWord* source, std::uint16_t* marks, std::int64_t groups,
                            std::int32_t threshold);
// Writes `lines` whole cache lines of the work picture from `work` on (a line
// boundary), line k from the 16 marks from bit 16k + `firstBit` of `marks`
// on: objectWord where set. The caller fences.
using MarkedLineKernel = void (*)(const std::uint16_t* marks, std::int64_t firstBit, foundation::PixelWord* work,
                                  std::int64_t lines, foundation::PixelWord objectWord,
                                  foundation::PixelWord backgroundWord);

struct MarkKernels {
  MarkKernel mark[3] = {};
  MarkedLineKernel write[3] = {};
  int count = 0;
};
MarkKernels availableMarkKernels();

// Marks pixels 0..length - 1 of a row, marks[0] taking pixels 0..15; the
// last group's unused bits are cleared.
void markRow(const foundation::PixelWord* source, std::uint16_t* marks, std::int64_t length, std::int32_t threshold);
// Writes pixels 0..length - 1 of a work row from the marks from bit
// `firstBit` on, whole lines with stores past the cache.
void streamMarkedRow(const std::uint16_t* marks, std::int64_t firstBit, foundation::PixelWord* work,
                     std::int64_t length, foundation::PixelWord objectWord, foundation::PixelWord backgroundWord);

// Stores that bypass the cache are weakly ordered: a band fences them once at
// its end, so that they are seen before the band is taken as finished.
void fenceStreamedStores();

}  // namespace segmentation
