#include "foundation/row_bands.h"

#include <sched.h>

#include <atomic>
#include <numeric>

namespace foundation {

namespace {
std::atomic<int> bandLimit{0};
}  // namespace

void limitBandsPerJob(int bands) { bandLimit = std::max(0, bands); }
int bandsPerJobLimit() { return bandLimit; }

int availableCores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof(cores), &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<std::int64_t> balancedBandStarts(std::int64_t first, std::span<const std::int64_t> rowWork) {
  const auto rows = static_cast<std::int64_t>(rowWork.size());
  const std::int64_t total = std::accumulate(rowWork.begin(), rowWork.end(), std::int64_t{0});
  const int bands = bandCount(total, rows);
  std::vector<std::int64_t> starts(static_cast<std::size_t>(bands) + 1, first + rows);
  starts[0] = first;
  std::int64_t done = 0;
  int band = 1;
  for (std::int64_t y = 0; y < rows && band < bands; ++y) {
    while (band < bands && done >= total * band / bands) starts[static_cast<std::size_t>(band++)] = first + y;
    done += rowWork[static_cast<std::size_t>(y)];
  }
  return starts;
}

}  // namespace foundation
