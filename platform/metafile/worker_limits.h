#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace platform::metafile {

// Bounds on the metafile worker, shared by the worker (which applies the
// resource limits to itself before it reads anything) and the program that
// starts it (which enforces the time and the output size).
inline constexpr std::size_t maxInputBytes = std::size_t{256} << 20;
inline constexpr std::size_t maxSvgBytes = std::size_t{64} << 20;

// The worker writes the picture as Format_RGB32 rows, four bytes a pixel and
// nothing else; a picture's bytes stay within 31 bits, as the program's do.
inline constexpr std::int64_t bytesPerPixel = 4;
inline constexpr std::int64_t maxPixelBytes = std::numeric_limits<std::int32_t>::max();

// The libraries, Qt and the SVG text fit in the base; the picture, and one
// layer of its size that Qt may draw a translucent group into, come on top.
inline constexpr std::int64_t baseAddressSpaceBytes = std::int64_t{2} << 30;
inline constexpr std::int64_t addressSpaceBytes(std::int64_t pixelBytes) {
  return baseAddressSpaceBytes + 2 * pixelBytes;
}

// Converting and drawing an ordinary picture takes well under the base
// time; filling, drawing and writing out the largest pictures take seconds
// more, so the time grows with the picture's bytes.
inline constexpr int baseCpuSeconds = 4;
inline constexpr int maxWallMilliseconds = 8000;
inline constexpr std::int64_t pixelBytesPerExtraSecond = std::int64_t{512} << 20;
inline constexpr int extraSecondsFor(std::int64_t pixelBytes) {
  return static_cast<int>(pixelBytes / pixelBytesPerExtraSecond);
}
inline constexpr int cpuSecondsFor(std::int64_t pixelBytes) { return baseCpuSeconds + extraSecondsFor(pixelBytes); }
// The program also waits for the picture's bytes to come through the pipe.
inline constexpr int extraWallMillisecondsFor(std::int64_t pixelBytes) { return 2000 * extraSecondsFor(pixelBytes); }

}  // namespace platform::metafile
