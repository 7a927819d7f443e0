#pragma once

#include <cstddef>

namespace platform::metafile {

// Bounds on the metafile worker, shared by the worker (which applies the
// resource limits to itself before it reads anything) and the program that
// starts it (which enforces the time and the output size).
inline constexpr std::size_t maxInputBytes = std::size_t{256} << 20;
inline constexpr std::size_t maxSvgBytes = std::size_t{64} << 20;
inline constexpr long maxAddressSpaceBytes = long{2} << 30;
inline constexpr int maxCpuSeconds = 4;
inline constexpr int maxWallMilliseconds = 8000;

}  // namespace platform::metafile
