#include "segmentation/stream_kernels.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace segmentation {

using foundation::PixelWord;

namespace {

#if defined(__SSE2__)
// Each line of one picture is stored whole before the other picture's: the
// processor merges such stores into one line write, while stores that
// alternate between pictures get flushed in pieces.
std::int64_t streamLinesSse2(const PixelWord* source, PixelWord* work, PixelWord* mirror, std::int64_t lines,
                             const LineThreshold& t) {
  const __m128i low = _mm_set1_epi32(0xFF);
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
    if (mirror != nullptr) {
      for (int k = 0; k < 4; ++k) _mm_stream_si128(reinterpret_cast<__m128i*>(mirror + at + 4 * k), out[k]);
    }
  }
  alignas(16) std::int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), counted);
  std::int64_t objectPixels = 0;
  for (const std::int32_t lane : lanes) objectPixels -= lane;
  return objectPixels;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define MORVASK_AVX2_KERNEL 1
// The same with 32-byte stores: on some processors a core writes past the
// cache twice as fast with them as with 16-byte ones.
__attribute__((target("avx2"))) std::int64_t streamLinesAvx2(const PixelWord* source, PixelWord* work,
                                                               PixelWord* mirror, std::int64_t lines,
                                                               const LineThreshold& t) {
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
      out[k] = _mm256_blendv_epi8(background, object, isObject);
      counted = _mm256_add_epi32(counted, isObject);
    }
    for (int k = 0; k < 2; ++k) _mm256_stream_si256(reinterpret_cast<__m256i*>(work + at + 8 * k), out[k]);
    if (mirror != nullptr) {
      for (int k = 0; k < 2; ++k) _mm256_stream_si256(reinterpret_cast<__m256i*>(mirror + at + 8 * k), out[k]);
    }
  }
  alignas(32) std::int32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), counted);
  std::int64_t objectPixels = 0;
  for (const std::int32_t lane : lanes) objectPixels -= lane;
  return objectPixels;
}
#endif

}  // namespace

LineKernels availableLineKernels() {
  LineKernels found;
#if defined(MORVASK_AVX2_KERNEL)
  __builtin_cpu_init();  // this may run among the static initialisers, before the compiler's own
  if (__builtin_cpu_supports("avx2")) found.kernels[found.count++] = streamLinesAvx2;
#endif
#if defined(__SSE2__)
  found.kernels[found.count++] = streamLinesSse2;
#endif
  return found;
}

}  // namespace segmentation
