#include "codecs/picture_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "codecs/bitmap.h"
#include "codecs/errors.h"

namespace {

using codecs::PictureMemory;

constexpr std::size_t mebibyte = std::size_t{1} << 20;

// Each test asks for sizes of its own, more than a quarter apart from the
// others', so that blocks another test left in the pool do not answer it.

TEST(PictureMemory, ALargePicturesMemoryGoesToTheNextPictureOfAboutItsSizeWithItsContent) {
  const std::size_t bytes = 40 * mebibyte;
  void* first = nullptr;
  {
    PictureMemory memory(bytes);
    ASSERT_NE(memory.data(), nullptr);
    EXPECT_EQ(memory.size(), bytes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory.data()) % 64, 0u);
    std::memset(memory.data(), 0x5A, bytes);
    first = memory.data();
  }
  {
    const PictureMemory smaller(bytes - 3 * mebibyte);  // within a quarter: taken as it is
    ASSERT_EQ(smaller.data(), first);
    const auto* bytesOf = static_cast<const unsigned char*>(smaller.data());
    EXPECT_EQ(bytesOf[0], 0x5A);
    EXPECT_EQ(bytesOf[smaller.size() - 1], 0x5A);
  }
  // A picture of half the size would waste half the block: it has memory of its own.
  const PictureMemory half(bytes / 2);
  EXPECT_NE(half.data(), first);
  const PictureMemory again(bytes);
  EXPECT_EQ(again.data(), first);
}

TEST(PictureMemory, SmallPicturesAndMovedMemoryAreNotPooled) {
  const std::size_t pooled = codecs::pooledBytes();
  {
    PictureMemory small(codecs::pooledPictureBytes - 4);
    ASSERT_NE(small.data(), nullptr);
    std::memset(small.data(), 1, small.size());
  }
  EXPECT_EQ(codecs::pooledBytes(), pooled);

  const std::size_t bytes = 70 * mebibyte;
  PictureMemory large(bytes);
  void* const bits = large.data();
  ASSERT_NE(bits, nullptr);
  PictureMemory moved(std::move(large));
  EXPECT_EQ(large.data(), nullptr);
  EXPECT_EQ(moved.data(), bits);
  large = std::move(moved);  // what `large` held before, none, goes nowhere
  EXPECT_EQ(large.data(), bits);
  const PictureMemory other(bytes);  // the block is still held: not handed out twice
  EXPECT_NE(other.data(), bits);
  large = PictureMemory();
  const PictureMemory again(bytes);
  EXPECT_EQ(again.data(), bits);
}

TEST(PictureMemory, MemoryBeyondWhatTheSystemGivesIsNoneAndABitmapOfItIsRefused) {
  for (const std::size_t bytes : {std::size_t{1} << 50, std::numeric_limits<std::size_t>::max() / 2,
                                  std::numeric_limits<std::size_t>::max()}) {
    const PictureMemory memory(bytes);
    EXPECT_EQ(memory.data(), nullptr) << bytes;
    EXPECT_EQ(memory.size(), 0u);
  }
  EXPECT_THROW(codecs::Bitmap(std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()),
               codecs::EOutOfResources);
}

TEST(PictureMemory, ThePoolKeepsAtMostItsBoundTheNewestBlocksFirst) {
  const std::size_t bound = codecs::poolBoundBytes();
  ASSERT_LE(bound, std::size_t{2} << 30);
  ASSERT_GE(bound, 256 * mebibyte);  // so that nine blocks overfill it
  const std::size_t block = bound / 8 / (2 * mebibyte) * (2 * mebibyte);  // whole huge pages, 8 fill the pool
  std::vector<void*> order;
  {
    std::vector<PictureMemory> pictures;
    for (int i = 0; i < 10; ++i) {  // never written: only their addresses are taken
      pictures.emplace_back(block);
      ASSERT_NE(pictures.back().data(), nullptr);
      order.push_back(pictures.back().data());
    }
  }  // freed in order, the first first
  EXPECT_LE(codecs::pooledBytes(), bound);
  EXPECT_GE(codecs::pooledBytes(), 8 * block);
  // The two oldest went back to the system; the next pictures get the others.
  std::vector<PictureMemory> again;
  for (int i = 0; i < 8; ++i) {
    again.emplace_back(block);
    EXPECT_NE(again.back().data(), order[0]);
    EXPECT_NE(again.back().data(), order[1]);
    bool kept = false;
    for (std::size_t k = 2; k < order.size(); ++k) kept = kept || again.back().data() == order[k];
    EXPECT_TRUE(kept) << "picture " << i;
  }
  // A block larger than the whole pool is never kept.
  again.clear();
  const std::size_t before = codecs::pooledBytes();
  { const PictureMemory huge(bound + 2 * mebibyte); }
  EXPECT_EQ(codecs::pooledBytes(), before);
}

TEST(PictureMemory, ThreadsTakingAndFreeingAtOnceNeverShareABlock) {
  constexpr int threads = 8;
  constexpr int rounds = 60;
  std::atomic<bool> shared{false};
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([t, &shared] {
        for (int round = 0; round < rounds; ++round) {
          const std::size_t bytes = (round % 2 == 0 ? 9 : 10) * mebibyte;  // one block size after rounding
          PictureMemory memory(bytes);
          if (!memory.data()) return;
          auto* words = static_cast<std::uint32_t*>(memory.data());
          const std::size_t last = bytes / sizeof(std::uint32_t) - 1;
          const auto mark = static_cast<std::uint32_t>(t * rounds + round);
          words[0] = mark;
          words[last] = mark;
          std::this_thread::yield();
          if (words[0] != mark || words[last] != mark) shared = true;
        }
      });
    }
  }
  EXPECT_FALSE(shared);
  EXPECT_LE(codecs::pooledBytes(), codecs::poolBoundBytes());
  // All of them went back: as many blocks as ever were at once are kept now, and taken again.
  std::vector<PictureMemory> again;
  for (int t = 0; t < threads; ++t) again.emplace_back(10 * mebibyte);
  for (const PictureMemory& memory : again) EXPECT_NE(memory.data(), nullptr);
}

TEST(PictureMemory, ABitmapsCopyTakesTheMemoryAnEarlierBitmapGaveBack) {
  void* freed = nullptr;
  {
    codecs::Bitmap picture(3000, 3000);  // 36 MB
    freed = picture.pixels().bits;
  }
  codecs::Bitmap source(3000, 2990);
  source.pixels().row(0)[0] = 0x12345678;
  source.pixels().row(2989)[2999] = 0x9ABCDEF0;
  const codecs::Bitmap work = source;
  EXPECT_TRUE(work.pixels().bits == freed || source.pixels().bits == freed);
  EXPECT_NE(work.pixels().bits, source.pixels().bits);
  EXPECT_EQ(work.pixels().row(0)[0], 0x12345678u);
  EXPECT_EQ(work.pixels().row(2989)[2999], 0x9ABCDEF0u);
}

}  // namespace
