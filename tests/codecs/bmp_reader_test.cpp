// BMP files read through the scans' interface, on files made byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/bmp_reader.h"
#include "codecs/errors.h"
#include "codecs/memory_source.h"

namespace {

void put16(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<unsigned char>(value);
  bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}
void put32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
  put16(bytes, at, value & 0xFFFF);
  put16(bytes, at + 2, value >> 16);
}

// A bottom-up file with a 40-byte info header, its colour table (blue,
// green, red, unused each) and its rows as given, bottom row first.
std::vector<unsigned char> bitmapFile(int width, int height, int bits, const std::vector<std::uint32_t>& table,
                                      const std::vector<unsigned char>& rows, std::int32_t pixelsPerMetre = 0) {
  const std::size_t headers = 14 + 40 + 4 * table.size();
  std::vector<unsigned char> file(headers);
  file[0] = 'B';
  file[1] = 'M';
  put32(file, 10, static_cast<std::uint32_t>(headers));
  put32(file, 14, 40);
  put32(file, 18, static_cast<std::uint32_t>(width));
  put32(file, 22, static_cast<std::uint32_t>(height));
  put16(file, 26, 1);
  put16(file, 28, static_cast<std::uint32_t>(bits));
  put32(file, 38, static_cast<std::uint32_t>(pixelsPerMetre));
  put32(file, 42, static_cast<std::uint32_t>(pixelsPerMetre));
  put32(file, 46, static_cast<std::uint32_t>(table.size()));
  for (std::size_t i = 0; i < table.size(); ++i) put32(file, 54 + 4 * i, table[i]);
  file.insert(file.end(), rows.begin(), rows.end());
  return file;
}

// The pixels of the one page as words: 0xFF then blue, green, red from the top byte down.
std::vector<foundation::PixelWord> pagePixels(const std::vector<unsigned char>& file, codecs::PageInfo* info = nullptr) {
  codecs::MemorySource source(file);
  const auto scan = codecs::openBitmap(source);
  EXPECT_EQ(scan->pageCount(), 1);
  const codecs::PageInfo page = scan->page(0);
  if (info) *info = page;
  std::vector<foundation::PixelWord> pixels(static_cast<std::size_t>(page.width) * page.height);
  scan->decode(0, {pixels.data(), page.width, page.height, page.width});
  return pixels;
}

TEST(BitmapScan, IndicesTakeTheirTableColoursAndThoseBeyondItAreBlack) {
  // 4 bits: indices 0, 1, 2 | 2, 1, 0 in the top row, a table of two colours.
  const std::vector<unsigned char> rows = {0x21, 0x00, 0x00, 0x00, 0x01, 0x20, 0x00, 0x00};
  codecs::PageInfo info;
  const auto pixels = pagePixels(bitmapFile(3, 2, 4, {0x00112233, 0x00445566}, rows, 3780), &info);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  ASSERT_TRUE(info.resolution);
  EXPECT_NEAR(info.resolution->pixelsPerMetreX(), 3780, 1e-6);
  const std::vector<foundation::PixelWord> expected = {0xFF332211, 0xFF665544, 0xFF000000,
                                                       0xFF000000, 0xFF665544, 0xFF332211};
  EXPECT_EQ(pixels, expected);
}

TEST(BitmapScan, SixteenBitPixelsAreFiveBitsEachTimesEight) {
  // One pixel 0x7FFF (all 31), one 0x4210 (16 each), padded to four bytes.
  const auto pixels = pagePixels(bitmapFile(2, 1, 16, {}, {0xFF, 0x7F, 0x10, 0x42}));
  const std::vector<foundation::PixelWord> expected = {0xFFF8F8F8, 0xFF808080};
  EXPECT_EQ(pixels, expected);
}

TEST(BitmapScan, AFileCutShortIsRefusedAsItOpens) {
  std::vector<unsigned char> file = bitmapFile(3, 2, 8, {0, 0}, std::vector<unsigned char>(8));
  file.pop_back();
  codecs::MemorySource source(file);
  try {
    codecs::openBitmap(source);
    FAIL() << "opened";
  } catch (const codecs::EReadError& error) {
    EXPECT_EQ(std::string(error.what()), "Stream read error");
  }
}

}  // namespace
