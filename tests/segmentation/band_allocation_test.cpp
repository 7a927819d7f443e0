// Work split into bands allocates before the bands start, so that no band
// thread runs out of memory: the allocations of other threads than the
// caller's are counted while it runs, by the operators new defined here
// ahead of the library's.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "foundation/row_bands.h"
#include "pictures.h"
#include "segmentation/smooth_threshold.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocatedOnOtherThreads{0};
thread_local bool isCaller = false;

void* allocate(std::size_t size, std::size_t alignment = 0) {
  if (counting && !isCaller) ++allocatedOnOtherThreads;
  if (size == 0) size = 1;
  void* memory = alignment == 0 ? std::malloc(size)
                                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* allocateOrNull(std::size_t size, std::size_t alignment = 0) noexcept {
  try {
    return allocate(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

// Every form, so that each allocation and its release take the same pair.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }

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
  counting = true;
  binarizeSmoothly(source.pixels(), work.surface(0, 0), cells, levels, 0);
  counting = false;
  isCaller = false;
  EXPECT_EQ(allocatedOnOtherThreads, 0);
}

}  // namespace
}  // namespace segmentation
