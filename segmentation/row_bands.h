#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace segmentation {

// Runs work(firstRow, lastRow, band) over consecutive bands of the inclusive
// rows first..last, one band per thread. Small jobs stay on the calling
// thread. Bands never share a row, so each writes only its own rows.
template <class BandWork>
void forEachRowBand(std::int64_t first, std::int64_t last, std::int64_t rowLength, int maxBands,
                    BandWork&& work) {
  constexpr std::int64_t pixelsPerThread = 1 << 18;
  const std::int64_t rows = last - first + 1;
  const std::int64_t hardware = std::max(1u, std::thread::hardware_concurrency());
  const std::int64_t wanted = std::max<std::int64_t>(1, rows * rowLength / pixelsPerThread);
  const int bands = static_cast<int>(std::min({wanted, hardware, rows, std::int64_t{maxBands}}));
  if (bands <= 1) {
    work(first, last, 0);
    return;
  }
  std::vector<std::jthread> helpers;
  helpers.reserve(bands - 1);
  auto bandStart = [&](int band) { return first + rows * band / bands; };
  for (int band = 1; band < bands; ++band) {
    helpers.emplace_back([&work, band, from = bandStart(band), to = bandStart(band + 1) - 1] {
      work(from, to, band);
    });
  }
  work(first, bandStart(1) - 1, 0);
}

inline constexpr int maxRowBands = 8;

}  // namespace segmentation
