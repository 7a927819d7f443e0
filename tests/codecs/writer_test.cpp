// 1-bit results: the ink rule, Group 4 TIFF pages and 1-bit PNG files with
// their resolution.
#include <gtest/gtest.h>
#include <tiffio.h>

#include "codecs/ink.h"
#include "codecs/memory_source.h"
#include "codecs/png_writer.h"
#include "codecs/tiff_io.h"
#include "codecs/tiff_writer.h"
#include "scan_files.h"

namespace {

using foundation::PixelWord;
using scan_files::Bytes;
using scan_files::rgb;
using scan_files::Words;

constexpr PixelWord black = 0xFF000000u;
constexpr PixelWord white = 0xFFFFFFFFu;

// One row of the table below: objectColour goes into the rule as it stands, and ink is the answer
// expected for the pixel. The name becomes part of the test's name, so it must be unique and a
// plain word without spaces.
struct InkCase {
  const char* name;
  PixelWord pixel;
  std::int32_t objectColour;
  bool ink;
};
// Pure black and pure white keep their meaning whatever objectColour is. Any other pixel follows
// objectColour, even one step away: (1, 0, 0) is paper with white objects, and (255, 255, 254) is
// ink with black ones.
const InkCase inkCases[] = {
    {"BlackIsInk", black, 0, true},
    {"BlackIsInkWithWhiteObjects", black, 255, true},
    {"WhiteIsPaper", white, 0, false},
    {"WhiteIsPaperWithWhiteObjects", white, 255, false},
    {"UntouchedGreyTakesBlackObjects", rgb(128, 128, 128), 0, true},
    {"UntouchedGreyTakesWhiteObjects", rgb(128, 128, 128), 255, false},
    {"UntouchedNearBlackTakesWhiteObjects", rgb(1, 0, 0), 255, false},
    {"UntouchedNearWhiteTakesBlackObjects", rgb(255, 255, 254), 0, true},
};

class InkRule : public testing::TestWithParam<InkCase> {};

TEST_P(InkRule, GivesThePixelsBit) {
  const InkCase& c = GetParam();
  // Nine pixels: the last one alone in its byte, whose other bits stay 0.
  std::vector<PixelWord> row(9, c.pixel);
  // The mixed bits of 0xAA show whether a packer only sets bits or only clears them. Both bytes
  // must be fully overwritten, the seven spare bits of the second one included.
  unsigned char inkIsOne[2] = {0xAA, 0xAA};
  unsigned char paperIsOne[2] = {0xAA, 0xAA};
  codecs::packInkRow(row.data(), 9, codecs::InkRule(c.objectColour), true, inkIsOne);
  codecs::packInkRow(row.data(), 9, codecs::InkRule(c.objectColour), false, paperIsOne);
  EXPECT_EQ(inkIsOne[0], c.ink ? 0xFF : 0x00);
  // Pixels fill a byte from its top bit, so the ninth pixel is bit 7 of the second byte, 0x80.
  EXPECT_EQ(inkIsOne[1], c.ink ? 0x80 : 0x00);
  EXPECT_EQ(paperIsOne[0], c.ink ? 0x00 : 0xFF);
  // The spare bits are 0 in this form too, so it is not a plain inverse: nine ink pixels give 0x00
  // 0x00 here, not 0x00 0x7F.
  EXPECT_EQ(paperIsOne[1], c.ink ? 0x00 : 0x80);
}

INSTANTIATE_TEST_SUITE_P(Pixels, InkRule, testing::ValuesIn(inkCases),
                         [](const testing::TestParamInfo<InkCase>& info) { return std::string(info.param.name); });

// A work picture: black and white in a region, the source's colours around it.
Words workPicture(std::int32_t width, std::int32_t height, int seed) {
  return scan_files::wordsOf(width, height, [=](auto x, auto y) -> PixelWord {
    // The grey margin is the left column, the top row and the last two columns: at width 61, x =
    // 59 and 60. The bottom row has none.
    if (x == 0 || y == 0 || x > width - 3) return rgb(90, 90, 90);
    // Two of five remainders are black, and the seed shifts the pattern. With seed 0, (1, 1) gives
    // 10 % 5 = 0, black, and (2, 1) gives 17 % 5 = 2, white.
    return ((x * 7 + y * 3 + seed) % 5 < 2) ? black : white;
  });
}
// What the 1-bit file reads as, black ink on white, with black objects.
Words asInk(const Words& work) {
  // The grey margin turns black here, which fits only a writer given objectColour 0.
  return scan_files::wordsOf(work.width, work.height, [&](auto x, auto y) {
    return work.at(x, y) == white ? white : black;
  });
}

TEST(G4Tiff, PagesKeepTheirInkAndResolution) {
  // Neither width is a multiple of 8 (61 is 7 bytes and 5 bits), so the rows of both pages end
  // within a byte.
  const Words first = workPicture(61, 40, 0);
  const Words second = workPicture(45, 33, 1);
  codecs::G4TiffWriter writer;
  writer.addPage(first.surface(), codecs::InkRule(0), codecs::Resolution{300, 300, codecs::ResolutionUnit::Inch});
  writer.addPage(second.surface(), codecs::InkRule(0), std::nullopt);
  const Bytes file = writer.finish();

  codecs::tiff_io::Channel channel;
  codecs::MemorySource input(file);
  channel.input = &input;
  // The file is opened twice: here through libtiff to look at its tags, and further down through
  // the readers to compare the pixels.
  const codecs::tiff_io::Handle tiff = codecs::tiff_io::openForReading(channel, 0);
  ASSERT_TRUE(tiff) << channel.firstError;
  ASSERT_EQ(TIFFNumberOfDirectories(tiff.get()), 2u);
  std::uint16_t compression = 0, photometric = 0, bits = 0, unit = 0;
  float x = 0, y = 0;
  TIFFGetField(tiff.get(), TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  ASSERT_TRUE(TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x));
  ASSERT_TRUE(TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &y));
  EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
  EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
  EXPECT_EQ(bits, 1);
  EXPECT_EQ(unit, RESUNIT_INCH);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 300);
  // Directories count from 0, so this is the second page. x still holds 300 from the first, which
  // is why the next check looks at the call's result and not at x.
  ASSERT_TRUE(TIFFSetDirectory(tiff.get(), 1));
  EXPECT_FALSE(TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x));  // none is invented

  const scan_files::Read read = scan_files::readScan(codecs::ScanKind::Tiff, file);
  ASSERT_EQ(read.pages, 2);
  EXPECT_EQ(read.pictures[0], asInk(first));
  EXPECT_EQ(read.pictures[1], asInk(second));
}

TEST(BilevelPng, IsOneBitGreyWithPhys) {
  const Words work = workPicture(50, 21, 2);
  const Bytes file = codecs::writeBilevelPng(work.surface(), codecs::InkRule(0),
                                             codecs::Resolution{300, 300, codecs::ResolutionUnit::Inch});
  // This guards the two reads below. The 8 signature bytes, the chunk's length and type, and the
  // width and height of 4 bytes each put the bit depth at offset 24.
  ASSERT_GT(file.size(), 26u);
  EXPECT_EQ(file[24], 1);  // IHDR bit depth
  EXPECT_EQ(file[25], 0);  // IHDR colour type: grey
  const scan_files::Read read = scan_files::readScan(codecs::ScanKind::Png, file);
  EXPECT_EQ(read.pictures.at(0), asInk(work));
  const std::optional<codecs::Resolution> resolution = read.info.at(0).resolution;
  ASSERT_TRUE(resolution);
  // 300 / 0.0254 is 11811.02, and pHYs stores whole pixels per metre, hence the tolerance.
  EXPECT_NEAR(resolution->pixelsPerMetreX(), 11811, 0.5);  // 300 dots per inch
  EXPECT_NEAR(resolution->pixelsPerMetreY(), 11811, 0.5);
}

TEST(BilevelPng, WithoutResolutionHasNoPhys) {
  const Words work = workPicture(9, 9, 0);
  const Bytes file = codecs::writeBilevelPng(work.surface(), codecs::InkRule(255), std::nullopt);
  const scan_files::Read read = scan_files::readScan(codecs::ScanKind::Png, file);
  EXPECT_FALSE(read.info.at(0).resolution);
  // White objects: the untouched margins are paper.
  EXPECT_EQ(read.pictures.at(0).at(0, 0), white);
  // asInk does not fit white objects: here everything but pure black must read as white.
  EXPECT_EQ(read.pictures.at(0), scan_files::wordsOf(9, 9, [&](auto x, auto y) {
    return work.at(x, y) == black ? black : white;
  }));
}

}  // namespace
