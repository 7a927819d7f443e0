// 1-bit results: the ink rule, Group 4 TIFF pages and 1-bit PNG files with
// their resolution.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "codecs/errors.h"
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

// One pixel unlike the rest, at every place of rows of every width around
// whole bytes and whole groups of them: its bit alone stands out, in its
// place, the bits past the row's end are 0 and the byte after it is untouched.
TEST(InkRow, EachPixelsBitStandsAtItsPlaceInRowsOfAnyWidth) {
  for (const bool darkObjects : {false, true}) {
    // With dark objects all but white is ink: a white pixel among greys; else a black one among whites.
    const PixelWord others = darkObjects ? rgb(200, 200, 200) : white;
    const PixelWord odd = darkObjects ? white : black;
    for (std::int64_t width = 1; width <= 50; ++width) {
      for (std::int64_t at = 0; at < width; ++at) {
        std::vector<PixelWord> row(static_cast<std::size_t>(width), others);
        row[static_cast<std::size_t>(at)] = odd;
        const auto bytes = static_cast<std::size_t>(codecs::packedRowBytes(width));
        std::vector<unsigned char> bits(bytes + 1, 0x5A);
        codecs::packInkRow(row.data(), width, codecs::InkRule(darkObjects ? 0 : 255), true, bits.data());
        for (std::int64_t x = 0; x < static_cast<std::int64_t>(bytes) * 8; ++x) {
          const bool set = bits[static_cast<std::size_t>(x / 8)] >> (7 - x % 8) & 1;
          const bool ink = x < width && ((x == at) != darkObjects);
          ASSERT_EQ(set, ink) << "width " << width << ", pixel " << at << ", bit " << x << ", dark " << darkObjects;
        }
        ASSERT_EQ(bits[bytes], 0x5A) << "width " << width;
      }
    }
  }
}

// A PNG file's pHYs in pixels per metre, found by its chunk type.
std::optional<std::pair<std::uint32_t, std::uint32_t>> physOf(const Bytes& png) {
  const auto big = [&](std::size_t at) {
    return std::uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
  };
  for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + big(at)) {
    if (std::memcmp(&png[at + 4], "pHYs", 4) == 0 && png[at + 16] == 1) return std::pair{big(at + 8), big(at + 12)};
  }
  return std::nullopt;
}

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
  const Words first = workPicture(61, 40, 0);
  const Words second = workPicture(45, 33, 1);
  codecs::G4TiffWriter writer;
  writer.addPage(first.surface(), codecs::InkRule(0), codecs::Resolution{300, 300, codecs::ResolutionUnit::Inch});
  writer.addPage(second.surface(), codecs::InkRule(0), std::nullopt);
  const Bytes file = writer.finish();

  codecs::tiff_io::Channel channel;
  codecs::MemorySource input(file);
  channel.input = &input;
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
  ASSERT_TRUE(TIFFSetDirectory(tiff.get(), 1));
  EXPECT_FALSE(TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x));  // none is invented

  // The pixels as libtiff's own reader gives them.
  ASSERT_EQ(scan_files::libtiffPageCount(file), 2);
  EXPECT_EQ(scan_files::libtiffPage(file, 0), asInk(first));
  EXPECT_EQ(scan_files::libtiffPage(file, 1), asInk(second));
}

// The README's way to a book: img2pdf takes the Group 4 data as it is, and
// poppler draws the page as the pixels that were written. At four times the
// page's resolution each pixel is a 4 x 4 square, free of the smoothing that
// poppler gives a picture drawn at its own size.
TEST(G4Tiff, ReadsThroughAPdfAsItsPixels) {
  const Words work = workPicture(61, 40, 3);
  codecs::G4TiffWriter writer;
  writer.addPage(work.surface(), codecs::InkRule(0), codecs::Resolution{300, 300, codecs::ResolutionUnit::Inch});
  const Bytes file = writer.finish();
  const std::string folder = testing::TempDir() + "pdf-" + std::to_string(getpid());
  ASSERT_EQ(std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
  {
    std::ofstream out(folder + "/page.tif", std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  ASSERT_EQ(std::system(("cd '" + folder + "' && img2pdf page.tif -o book.pdf && pdftoppm -gray -r 1200 book.pdf page")
                            .c_str()),
            0);
  std::ifstream pgm(folder + "/page-1.pgm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, top = 0;
  pgm >> magic >> width >> height >> top;
  pgm.get();
  ASSERT_EQ(magic, "P5");
  constexpr int scale = 4;
  ASSERT_EQ(width, scale * work.width);
  ASSERT_EQ(height, scale * work.height);
  ASSERT_EQ(top, 255);
  std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height);
  ASSERT_TRUE(pgm.read(reinterpret_cast<char*>(grey.data()), static_cast<std::streamsize>(grey.size())));
  const Words expected = asInk(work);
  for (int y = 0; y < work.height; ++y)
    for (int x = 0; x < work.width; ++x)
      ASSERT_EQ(grey[std::size_t(scale * y + scale / 2) * width + scale * x + scale / 2], expected.at(x, y) == white ? 255 : 0)
          << "at " << x << ", " << y;
  std::system(("rm -rf '" + folder + "'").c_str());
}

TEST(BilevelPng, IsOneBitGreyWithPhys) {
  const Words work = workPicture(50, 21, 2);
  const Bytes file = codecs::writeBilevelPng(work.surface(), codecs::InkRule(0),
                                             codecs::Resolution{300, 300, codecs::ResolutionUnit::Inch});
  ASSERT_GT(file.size(), 26u);
  EXPECT_EQ(file[24], 1);  // IHDR bit depth
  EXPECT_EQ(file[25], 0);  // IHDR colour type: grey
  EXPECT_EQ(scan_files::libpngPicture(file), asInk(work));
  EXPECT_EQ(physOf(file), (std::pair<std::uint32_t, std::uint32_t>{11811, 11811}));  // 300 dots per inch
}

TEST(BilevelPng, WithoutResolutionHasNoPhys) {
  const Words work = workPicture(9, 9, 0);
  const Bytes file = codecs::writeBilevelPng(work.surface(), codecs::InkRule(255), std::nullopt);
  EXPECT_FALSE(physOf(file));
  // White objects: the untouched margins are paper.
  const Words read = scan_files::libpngPicture(file);
  EXPECT_EQ(read.at(0, 0), white);
  EXPECT_EQ(read, scan_files::wordsOf(9, 9, [&](auto x, auto y) { return work.at(x, y) == black ? black : white; }));
}

// A resolution within 0.01 dots per inch of a whole number is written as
// that number; others as they are, a TIFF's in their own unit.
struct WrittenResolutionCase {
  const char* name;
  codecs::Resolution given;
  float tiffValue;
  int tiffUnit;
  std::uint32_t pngPixelsPerMetre;
};
using codecs::ResolutionUnit;
const WrittenResolutionCase writtenResolutionCases[] = {
    {"PngsThreeHundred", {118.11, 118.11, ResolutionUnit::Centimetre}, 300, RESUNIT_INCH, 11811},
    {"NearlyThreeHundred", {299.995, 299.995, ResolutionUnit::Inch}, 300, RESUNIT_INCH, 11811},
    {"NearlyOne", {1.005, 1.005, ResolutionUnit::Inch}, 1, RESUNIT_INCH, 39},
    {"NotNearAWholeNumber", {299.98, 299.98, ResolutionUnit::Inch}, 299.98f, RESUNIT_INCH, 11810},
    {"WholeCentimetres", {118, 118, ResolutionUnit::Centimetre}, 118, RESUNIT_CENTIMETER, 11800},
};

class WrittenResolution : public testing::TestWithParam<WrittenResolutionCase> {};

TEST_P(WrittenResolution, IsWholeWhereNearlySo) {
  const WrittenResolutionCase& c = GetParam();
  const Words work = workPicture(9, 9, 0);
  codecs::G4TiffWriter writer;
  writer.addPage(work.surface(), codecs::InkRule(0), c.given);
  const Bytes tiff = writer.finish();
  codecs::tiff_io::Channel channel;
  codecs::MemorySource input(tiff);
  channel.input = &input;
  const codecs::tiff_io::Handle handle = codecs::tiff_io::openForReading(channel, 0);
  ASSERT_TRUE(handle);
  float x = 0, y = 0;
  std::uint16_t unit = 0;
  ASSERT_TRUE(TIFFGetField(handle.get(), TIFFTAG_XRESOLUTION, &x));
  ASSERT_TRUE(TIFFGetField(handle.get(), TIFFTAG_YRESOLUTION, &y));
  ASSERT_TRUE(TIFFGetField(handle.get(), TIFFTAG_RESOLUTIONUNIT, &unit));
  EXPECT_EQ(x, c.tiffValue);
  EXPECT_EQ(y, c.tiffValue);
  EXPECT_EQ(unit, c.tiffUnit);
  const Bytes png = codecs::writeBilevelPng(work.surface(), codecs::InkRule(0), c.given);
  EXPECT_EQ(physOf(png), (std::pair{c.pngPixelsPerMetre, c.pngPixelsPerMetre}));
}

INSTANTIATE_TEST_SUITE_P(Values, WrittenResolution, testing::ValuesIn(writtenResolutionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// libtiff refuses a negative resolution: the page is not written without it.
TEST(G4Tiff, RefusesWhatLibtiffRefuses) {
  const Words work = workPicture(9, 9, 0);
  codecs::G4TiffWriter writer;
  try {
    writer.addPage(work.surface(), codecs::InkRule(0), codecs::Resolution{-300, -300, ResolutionUnit::Inch});
    FAIL() << "written";
  } catch (const codecs::EWriteError& error) {
    EXPECT_NE(std::string(error.what()).find("TIFF image cannot be written: "), std::string::npos) << error.what();
  }
}

// pHYs holds up to 2^31 - 1 pixels per metre: more is refused, never wrapped.
TEST(BilevelPng, RefusesAResolutionBeyondPhys) {
  const Words work = workPicture(9, 9, 0);
  try {
    codecs::writeBilevelPng(work.surface(), codecs::InkRule(0), codecs::Resolution{1e9, 1e9, ResolutionUnit::Inch});
    FAIL() << "written";
  } catch (const codecs::EWriteError& error) {
    EXPECT_NE(std::string(error.what()).find("pixels per metre is beyond"), std::string::npos) << error.what();
  }
}

}  // namespace
