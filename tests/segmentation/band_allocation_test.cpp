// Work split into bands allocates before the bands start, so that no band
// thread runs out of memory: the allocations of other threads than the
// caller's are counted while it runs, through the test program's operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "allocation_hook.h"
#include "foundation/row_bands.h"
#include "pictures.h"
#include "segmentation/smooth_threshold.h"

namespace {

std::atomic<long> allocatedOnOtherThreads{0};
thread_local bool isCaller = false;

bool countOtherThreads(std::size_t) {
  if (!isCaller) ++allocatedOnOtherThreads;
  return true;
}

}  // namespace

namespace segmentation {
namespace {

using namespace segmentation::testing;

TEST(BandAllocation, TheSmoothThresholdAllocatesBeforeTheBandsStart) {
  constexpr std::int32_t side = 2000;
  if (foundation::rowBandCount(0, side - 1, side) < 2) GTEST_SKIP() << "one core: no band threads";
  const MemoryPicture source = noise(side, side, 5);
  MemoryPicture work = MemoryPicture::bitmap(side, side, 0x808080);
  const CellGeometry cells = CellGeometry::of(0, 0, side - 1, side - 1, 9);
  std::vector<std::int32_t> levels(static_cast<std::size_t>(cells.cellCount()));
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<std::int32_t>(i * 3);
  isCaller = true;
  // Once before, so that the band threads are there and settled.
  binarizeSmoothly(source.pixels(), work.surface(0, 0), cells, levels, 0);
  allocatedOnOtherThreads = 0;
  {
    const allocation_hook::Watch watch(countOtherThreads);
    binarizeSmoothly(source.pixels(), work.surface(0, 0), cells, levels, 0);
  }
  isCaller = false;
  EXPECT_EQ(allocatedOnOtherThreads, 0);
}

}  // namespace
}  // namespace segmentation
