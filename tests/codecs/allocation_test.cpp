// The codecs where memory runs short or is large: libtiff's write callback
// refused its memory, and the buffers a turned page takes. Through the test
// program's operator new.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "allocation_hook.h"
#include "codecs/bilevel_file.h"
#include "codecs/errors.h"
#include "codecs/memory_source.h"
#include "scan_files.h"

namespace {

using foundation::PixelWord;
using scan_files::Words;

std::atomic<int> refused{0};
constexpr std::size_t refusedFrom = 64 << 10;

// Every allocation of 64 KiB or more fails: the file's bytes growing in
// libtiff's write callback, never the small ones of its messages.
bool refuseLarge(std::size_t size) {
  if (size < refusedFrom) return true;
  ++refused;
  return false;
}

// A 1-bit page that Group 4 cannot squeeze much.
Words noisePage(std::int32_t side) {
  std::uint32_t state = 12345;
  return scan_files::wordsOf(side, side, [&](auto, auto) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state & 1 ? PixelWord{0xFF000000u} : PixelWord{0xFFFFFFFFu};
  });
}

// Saved as the window saves it and as a batch's result.
TEST(TiffWriteOutOfMemory, FailsInTheCallbackThrowsNothingThroughLibtiffAndLeavesNoFile) {
  const Words page = noisePage(2000);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("write-out-of-memory-" + std::to_string(::getpid()));
  const std::string path = (folder / "page.tif").string();
  const std::pair<const char*, std::function<void(codecs::BilevelFile&)>> saves[] = {
      {"save", [&](codecs::BilevelFile& file) { file.save(path); }},
      {"saveAsNewFile", [&](codecs::BilevelFile& file) { file.saveAsNewFile(path, codecs::Existing::Keep); }},
  };
  for (const auto& [name, save] : saves) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    refused = 0;
    std::string failure;
    try {
      codecs::BilevelFile file(codecs::BilevelFormat::Tiff);
      const allocation_hook::Watch watch(refuseLarge);
      file.addPage(page.surface(), 0, std::nullopt);
      save(file);
      failure = "saved";
    } catch (const codecs::EWriteError& error) {
      EXPECT_STRNE(error.what(), "TIFF image cannot be written: ");
      EXPECT_EQ(std::string(error.what()).rfind("TIFF image cannot be written: ", 0), 0u) << error.what();
    } catch (const std::exception& error) {
      failure = std::string("another exception: ") + error.what();
    }
    EXPECT_EQ(failure, "");
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
  std::filesystem::remove_all(folder);
}

// A transposed page through libtiff's own conversion is turned in bands of
// whole strips: no buffer beside the picture holds a quarter of it.
std::atomic<std::size_t> largest{0};
bool noteLargest(std::size_t size) {
  std::size_t seen = largest;
  while (size > seen && !largest.compare_exchange_weak(seen, size)) {
  }
  return true;
}

TEST(TurnedTiffPage, ThroughLibtiffsConversionTakesNoSecondPicture) {
  constexpr std::int32_t width = 300, height = 2000;
  const auto file = [&](int orientation) {
    scan_files::TiffPage page = scan_files::tiffPage(width, height, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_JPEG,
                                                     [](auto x, auto y, int c) -> std::uint32_t {
                                                       return (x * (c + 1) + y * (3 - c)) & 0xFF;
                                                     });
    page.rowsPerStrip = 16;
    page.orientation = orientation;
    return scan_files::tiffFile({page});
  };
  // Orientation 6: shown (x, y) is stored (y, height - 1 - x).
  const Words stored = scan_files::libtiffPage(file(1), 0);
  const scan_files::Bytes turned = file(6);
  codecs::MemorySource source(turned);
  const std::unique_ptr<codecs::ScanReader> reader = codecs::openScan(codecs::ScanKind::Tiff, source, codecs::Limits{1 << 24});
  const codecs::PageInfo info = reader->page(0);
  ASSERT_EQ(info.width, height);
  ASSERT_EQ(info.height, width);
  Words shown{info.width, info.height, std::vector<PixelWord>(std::size_t(info.width) * info.height)};
  largest = 0;
  {
    const allocation_hook::Watch watch(noteLargest);
    reader->decode(0, shown.surface());
  }
  EXPECT_LT(largest, shown.pixels.size() * sizeof(PixelWord) / 4);
  for (std::int32_t y = 0; y < shown.height; ++y) {
    for (std::int32_t x = 0; x < shown.width; ++x)
      ASSERT_EQ(shown.at(x, y), stored.at(y, height - 1 - x)) << "shown " << x << ", " << y;
  }
}

}  // namespace
