// Malformed scans of every kind are refused with a message, never read.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "codecs/errors.h"
#include "codecs/scan_reader.h"
#include "scan_files.h"

namespace {

using codecs::ScanKind;

// Which of the picture files' errors a case gives.
enum class Reason { Invalid, Truncated, TooLarge };
// Tells the reason by the error's dynamic type. Any other type throws std::logic_error from inside
// the test's handler, which that handler does not catch again, so the test fails with the
// unexpected message.
Reason reasonOf(const codecs::Exception& error) {
  if (dynamic_cast<const codecs::EInvalidGraphic*>(&error)) return Reason::Invalid;
  if (dynamic_cast<const codecs::EReadError*>(&error)) return Reason::Truncated;
  if (dynamic_cast<const codecs::EOutOfResources*>(&error)) return Reason::TooLarge;
  throw std::logic_error(std::string("another error: ") + error.what());
}
// Lets googletest print the reason as a word when a comparison fails.
std::ostream& operator<<(std::ostream& out, Reason reason) {
  return out << (reason == Reason::Invalid ? "invalid" : reason == Reason::Truncated ? "truncated" : "too large");
}
using scan_files::Bytes;

// PNG numbers are stored high byte first. The caller must leave four bytes from `at` on, since the
// index is not checked.
std::uint32_t big32(const Bytes& b, std::size_t at) { return b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]; }
void putBig32(Bytes& b, std::size_t at, std::uint32_t v) {
  // The shift binds before the mask: 100000 (0x000186A0) is written as 00 01 86 A0.
  for (int i = 0; i < 4; ++i) b[at + i] = v >> (24 - 8 * i) & 0xFF;
}
// For the TIFF files, which are patched on the assumption that they are little-endian.
std::uint32_t little32(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24; }
std::uint16_t little16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
void putLittle32(Bytes& b, std::size_t at, std::uint32_t v) {
  // The same 100000 is written here as A0 86 01 00.
  for (int i = 0; i < 4; ++i) b[at + i] = v >> 8 * i & 0xFF;
}

// A chequerboard of the samples 0 and 1, values that fit every bit depth, so one pattern serves
// the files of 1, 8 and 16 bits.
Bytes greyPng(std::int32_t width, std::int32_t height, int bits = 8) {
  return scan_files::pngFile(
      scan_files::pngLayout(width, height, 0, bits, [](auto x, auto y, int) -> std::uint32_t { return (x ^ y) & 1; }));
}
Bytes smallPng() { return greyPng(64, 48); }
constexpr std::size_t ihdr = 8;  // the IHDR chunk, right after the signature
// Changes the declared size alone; the image data stays that of 64 x 48. A chunk starts with a
// four-byte length and a four-byte type, so IHDR's width is at 8 and its height at 12. The CRC is
// made anew, or the file would be refused for its checksum before its size mattered.
Bytes pngSized(std::uint32_t width, std::uint32_t height) {
  Bytes png = smallPng();
  putBig32(png, ihdr + 8, width);
  putBig32(png, ihdr + 12, height);
  scan_files::fixPngChunkCrc(png, ihdr);
  return png;
}
Bytes pngBadCrc() {
  Bytes png = smallPng();
  // A chunk is 12 bytes (length, type, CRC) and its data. With IHDR's 13 bytes of data the next
  // chunk starts at 8 + 12 + 13 = 33, and the code takes that one for the image data.
  const std::size_t idat = ihdr + 12 + big32(png, ihdr);
  png[idat + 8] ^= 0x55;  // the first byte of the data; the CRC stays
  return png;
}

// The last chunk before IEND (the last image data) with its CRC spoilt, and
// a file whose IEND is missing.
constexpr std::size_t iendLength = 12;
// Of 8 bits the rows are decoded at once, of 16 (and interlaced) row by row.
Bytes pngLastIdatBadCrc(int bits) {
  // The byte just before IEND is the last of the preceding chunk's CRC. An XOR with a value other
  // than zero is sure to change it, while the image data itself stays whole.
  Bytes png = greyPng(64, 48, bits);
  png[png.size() - iendLength - 1] ^= 0x55;
  return png;
}
// IEND carries no data, so its 12 bytes are exactly the end of the file; all image data and its
// CRCs remain.
Bytes pngWithoutIend(int bits) {
  Bytes png = greyPng(64, 48, bits);
  png.resize(png.size() - iendLength);
  return png;
}

scan_files::TiffPage tiffPage(std::int32_t width = 40, std::int32_t height = 30, int compression = COMPRESSION_LZW) {
  return scan_files::tiffPage(width, height, 1, 8, PHOTOMETRIC_MINISBLACK, compression,
                              [](auto x, auto y, int) -> std::uint32_t { return (x * 3 + y) & 0xFF; });
}
// The place of a tag's entry in the first directory of a little-endian TIFF file.
std::size_t tiffEntry(const Bytes& tiff, std::uint16_t tag) {
  // The header holds the first directory's offset at byte 4. A directory is a two-byte count and
  // then entries of 12 bytes: tag (2), type (2), count (4), value or offset (4).
  const std::uint32_t ifd = little32(tiff, 4);
  for (std::size_t i = 0, n = little16(tiff, ifd); i < n; ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    if (little16(tiff, entry) == tag) return entry;
  }
  // A maker that asks for a missing tag fails the test by this exception, which is not a
  // codecs::Exception and so cannot pass for a refusal.
  throw std::runtime_error("no such tag");
}
// A one-strip file with a tag's value replaced by a LONG, held in the entry.
Bytes tiffWithValue(std::uint16_t tag, std::uint32_t value, int compression = COMPRESSION_NONE) {
  // The entry's count is left alone, so the tag must have a single value; with one strip that
  // holds for the strip offsets too. The type is set to LONG because a width such as 100000 does
  // not fit in a 16-bit SHORT.
  Bytes tiff = scan_files::tiffFile({tiffPage(40, 8, compression)});
  const std::size_t entry = tiffEntry(tiff, tag);
  constexpr std::uint16_t typeLong = 4;
  tiff[entry + 2] = typeLong;
  tiff[entry + 3] = 0;
  putLittle32(tiff, entry + 8, value);
  return tiff;
}
// The width goes in through tiffWithValue and the height is patched in the same way. Only the
// type's low byte is written, as the high byte of a TIFF type code is already 0.
Bytes tiffSized(std::uint32_t width, std::uint32_t height) {
  Bytes tiff = tiffWithValue(TIFFTAG_IMAGEWIDTH, width, COMPRESSION_LZW);
  const std::size_t entry = tiffEntry(tiff, TIFFTAG_IMAGELENGTH);
  tiff[entry + 2] = 4;
  putLittle32(tiff, entry + 8, height);
  return tiff;
}
Bytes tiffIfdPastEnd() {
  Bytes tiff = scan_files::tiffFile({tiffPage()});
  // The first directory's offset now points 1000 bytes beyond the last byte, so there is no
  // directory to read.
  putLittle32(tiff, 4, static_cast<std::uint32_t>(tiff.size() + 1000));
  return tiff;
}
Bytes tiffIfdLoop() {
  Bytes tiff = scan_files::tiffFile({tiffPage(), tiffPage()});
  const std::uint32_t first = little32(tiff, 4);
  // The offset of the next directory follows the last entry, at 2 + 12 * count from the
  // directory's start; 0 there would end the chain.
  const std::uint32_t second = little32(tiff, first + 2 + 12 * little16(tiff, first));
  putLittle32(tiff, second + 2 + 12 * little16(tiff, second), first);  // the second page's next is the first
  return tiff;
}
Bytes tiffIfdLoopToItself() {
  Bytes tiff = scan_files::tiffFile({tiffPage()});
  const std::uint32_t first = little32(tiff, 4);
  // The shortest loop: the only directory names itself as the next, so a reader that just follows
  // the offsets would count pages forever.
  putLittle32(tiff, first + 2 + 12 * little16(tiff, first), first);
  return tiff;
}
// Keeps the given part of the bytes from the start, rounded down; the argument is a copy, so the
// caller's file stays whole.
Bytes cut(Bytes bytes, double part) {
  bytes.resize(static_cast<std::size_t>(bytes.size() * part));
  return bytes;
}

// The factors keep each channel within a byte over 64 x 48: at most 252, 235 and 220.
const scan_files::Words jpegPicture =
    scan_files::wordsOf(64, 48, [](auto x, auto y) { return scan_files::rgb(x * 4, y * 5, (x + y) * 2); });
Bytes smallJpeg() { return scan_files::jpegFile(jpegPicture, scan_files::JpegKind::Colour); }
// Walks the segments from just after the two-byte start marker. A segment's length counts its own
// two bytes but not the marker's, hence the step of 2 + length. The walk ends at the first byte
// that is not FF, so only segments in the header part are found.
std::size_t jpegSegment(const Bytes& jpeg, unsigned char marker) {
  for (std::size_t at = 2; at + 4 < jpeg.size();) {
    if (jpeg[at] != 0xFF) break;
    if (jpeg[at + 1] == marker) return at;
    at += 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
  }
  throw std::runtime_error("no such segment");
}
// Cuts the whole segment out, marker and length included, so that the segments around it still
// join up. C0 marks a baseline frame; a progressive file has C2 and would end in "no such
// segment".
Bytes jpegWithoutFrameHeader() {
  Bytes jpeg = smallJpeg();
  const std::size_t frame = jpegSegment(jpeg, 0xC0);
  jpeg.erase(jpeg.begin() + frame, jpeg.begin() + frame + 2 + (jpeg[frame + 2] << 8 | jpeg[frame + 3]));
  return jpeg;
}
// The fields are 16 bits wide, high byte first, so neither side can exceed 65535: 65000 (0xFDE8)
// is written as FD E8.
Bytes jpegSized(unsigned width, unsigned height) {
  Bytes jpeg = smallJpeg();
  const std::size_t frame = jpegSegment(jpeg, 0xC0);  // FF C0, length, precision, height, width
  jpeg[frame + 5] = height >> 8;
  jpeg[frame + 6] = height & 0xFF;
  jpeg[frame + 7] = width >> 8;
  jpeg[frame + 8] = width & 0xFF;
  return jpeg;
}

// The file is a function, so each one is made only when its test runs and not while the table is
// built at start-up, which matters for the bombs of 20000 x 20000.
struct HostileCase {
  const char* name;
  ScanKind kind;
  std::function<Bytes()> file;
  Reason reason;
  const char* message;  // the message says this
};

// Pictures within 2^24 pixels here: the bombs hold far more.
constexpr std::int64_t maxPixels = std::int64_t{1} << 24;

// The "Huge" files only declare their size over little data, 100000 x 100000 being 10^10 pixels,
// while the "Bomb" files really hold their 4 * 10^8. A cut PNG counts as truncated but a cut TIFF
// or JPEG as invalid; among the TIFF cases only the strip offset past the end is truncated.
const HostileCase hostileCases[] = {
    {"PngTruncated", ScanKind::Png, [] { return cut(smallPng(), 0.6); }, Reason::Truncated, "PNG file ends early"},
    {"PngSignatureOnly", ScanKind::Png, [] { return cut(smallPng(), 0.1); }, Reason::Truncated, "PNG file ends early"},
    {"PngBadCrc", ScanKind::Png, pngBadCrc, Reason::Invalid, "PNG image is not valid: "},
    {"PngLastIdatBadCrc", ScanKind::Png, [] { return pngLastIdatBadCrc(8); }, Reason::Invalid, "PNG image is not valid: "},
    {"PngWithoutIend", ScanKind::Png, [] { return pngWithoutIend(8); }, Reason::Truncated, "PNG file ends early"},
    {"Png16LastIdatBadCrc", ScanKind::Png, [] { return pngLastIdatBadCrc(16); }, Reason::Invalid, "PNG image is not valid: "},
    {"Png16WithoutIend", ScanKind::Png, [] { return pngWithoutIend(16); }, Reason::Truncated, "PNG file ends early"},
    {"PngZeroWidth", ScanKind::Png, [] { return pngSized(0, 48); }, Reason::Invalid, "PNG image is not valid: "},
    {"PngHuge", ScanKind::Png, [] { return pngSized(100000, 100000); }, Reason::TooLarge, "pixels is too large to hold in memory"},
    {"PngBomb", ScanKind::Png, [] { return greyPng(20000, 20000, 1); }, Reason::TooLarge, "pixels is too large to hold in memory"},
    {"PngNotAPng", ScanKind::Png, [] { return smallJpeg(); }, Reason::Invalid, "PNG image is not valid: "},
    {"TiffTruncated", ScanKind::Tiff, [] { return cut(scan_files::tiffFile({tiffPage()}), 0.5); }, Reason::Invalid,
     "TIFF image is not valid: "},
    {"TiffEmpty", ScanKind::Tiff, [] { return Bytes{}; }, Reason::Invalid, "TIFF image is not valid: "},
    {"TiffIfdPastTheEnd", ScanKind::Tiff, tiffIfdPastEnd, Reason::Invalid, "TIFF image is not valid: "},
    {"TiffIfdLoop", ScanKind::Tiff, tiffIfdLoop, Reason::Invalid, "TIFF image is not valid: "},
    {"TiffIfdLoopToItself", ScanKind::Tiff, tiffIfdLoopToItself, Reason::Invalid, "TIFF image is not valid: "},
    {"TiffStripPastTheEnd", ScanKind::Tiff, [] { return tiffWithValue(TIFFTAG_STRIPOFFSETS, 0x7FFFFFF0); },
     Reason::Truncated, "TIFF image data lies past the end of the file"},
    {"TiffZeroWidth", ScanKind::Tiff, [] { return tiffWithValue(TIFFTAG_IMAGEWIDTH, 0); }, Reason::Invalid, "TIFF image"},
    {"TiffOf32BitSamples", ScanKind::Tiff, [] { return tiffWithValue(TIFFTAG_BITSPERSAMPLE, 32); }, Reason::Invalid,
     "TIFF image of a kind that is not read: "},
    {"TiffHuge", ScanKind::Tiff, [] { return tiffSized(100000, 100000); }, Reason::TooLarge,
     "pixels is too large to hold in memory"},
    {"TiffBomb", ScanKind::Tiff,
     [] {
       // The page is made with 8 bits and then changed, since CCITT compression takes only 1-bit
       // samples. With min-is-white a sample of 0 is white, and blank rows shrink to almost
       // nothing.
       scan_files::TiffPage page = tiffPage(20000, 20000, COMPRESSION_CCITTFAX4);
       page.bits = 1;
       page.photometric = PHOTOMETRIC_MINISWHITE;
       page.sample = [](auto, auto, int) -> std::uint32_t { return 0; };
       return scan_files::tiffFile({page});
     },
     Reason::TooLarge, "pixels is too large to hold in memory"},
    {"JpegTruncated", ScanKind::Jpeg, [] { return cut(smallJpeg(), 0.7); }, Reason::Invalid, "JPEG image is not valid: "},
    {"JpegWithoutFrameHeader", ScanKind::Jpeg, jpegWithoutFrameHeader, Reason::Invalid, "JPEG image is not valid: "},
    {"JpegZeroHeight", ScanKind::Jpeg, [] { return jpegSized(64, 0); }, Reason::Invalid, "JPEG image is not valid: "},
    {"JpegHuge", ScanKind::Jpeg, [] { return jpegSized(65000, 65000); }, Reason::TooLarge, "pixels is too large to hold in memory"},
    {"JpegCmyk", ScanKind::Jpeg, [] { return scan_files::jpegFile(jpegPicture, scan_files::JpegKind::Cmyk); },
     Reason::Invalid, "CMYK JPEG images are not read"},
    {"JpegNotAJpeg", ScanKind::Jpeg, [] { return smallPng(); }, Reason::Invalid, "JPEG image is not valid: "},
};

class HostileScan : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileScan, IsRefusedWithItsMessage) {
  const HostileCase& c = GetParam();
  try {
    scan_files::readScan(c.kind, c.file(), maxPixels);
    FAIL() << "read without an error";
  } catch (const codecs::Exception& error) {
    EXPECT_EQ(reasonOf(error), c.reason) << error.what();
    // The message is searched for as a part, because what follows the colon is the library's own
    // wording.
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    // A reason from the library follows the colon: never an empty one.
    const std::string text = error.what();
    EXPECT_NE(text.back(), ' ') << text;
  }
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, HostileScan, testing::ValuesIn(hostileCases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// The process's peak resident memory so far, in bytes.
std::int64_t peakMemory() {
  std::ifstream status("/proc/self/status");
  // The line reads like "VmHWM:   5120 kB": stoll skips the blanks and stops at the unit, giving
  // 5120 * 1024 bytes. Where there is no such line the result is 0.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return 0;
}

// Decompression bombs within the size limit: a few kilobytes that decode to
// a page of 4000 x 4000 RGB pixels, held in one strip or one zlib stream.
// They read as what they hold, in the picture's memory and little more: a
// copy of the decoded strip beside the picture (48 MiB) would not fit.
struct BombCase {
  const char* name;
  ScanKind kind;
  std::function<Bytes()> file;
};
constexpr std::int32_t bombSide = 4000;
const BombCase bombCases[] = {
    {"TiffOneStrip", ScanKind::Tiff,
     [] {
       scan_files::TiffPage page = scan_files::tiffPage(bombSide, bombSide, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE,
                                                        [](auto, auto, int) -> std::uint32_t { return 0; });
       // As many rows in a strip as the page has, so the reader meets a single strip of 4000 *
       // 4000 * 3 = 48,000,000 decoded bytes.
       page.rowsPerStrip = bombSide;
       return scan_files::tiffFile({page});
     }},
    {"Png", ScanKind::Png,
     [] { return scan_files::pngFile(scan_files::pngLayout(bombSide, bombSide, 2, 8, [](auto, auto, int) -> std::uint32_t { return 0; })); }},
};

class Bomb : public testing::TestWithParam<BombCase> {};

TEST_P(Bomb, ReadsWithinThePicturesMemory) {
  const Bytes file = GetParam().file();
  ASSERT_LT(file.size(), 1u << 20);
  // Taken after the file is made. The peak never falls, so the memory spent on making the file is
  // already in it and `grown` is only what the read adds above it.
  const std::int64_t before = peakMemory();
  const scan_files::Read read = scan_files::readScan(GetParam().kind, file);
  const std::int64_t grown = peakMemory() - before;
  ASSERT_EQ(read.pictures.at(0).width, bombSide);
  const auto& pixels = read.pictures[0].pixels;
  // Samples of 0 must come out as opaque black, so a read that stayed small by leaving rows
  // undecoded would not pass unless they were black as well.
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](auto p) { return p == 0xFF000000u; }));
  // The picture, the sanitizer's eighth of it for its shadow, and 32 MiB.
  const std::int64_t picture = std::int64_t{4} * bombSide * bombSide;
  // In bytes: 64,000,000 for the picture, 8,000,000 for the shadow and 33,554,432 over,
  // 105,554,432 in all. The picture with a decoded strip beside it would take 112,000,000.
  EXPECT_LE(grown, picture + picture / 8 + (std::int64_t{32} << 20));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Bomb, testing::ValuesIn(bombCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Unequal sides show that width and height are told in the right order. The table's tests run
// under "Kinds/HostileScan", so this plain test can share the suite's name.
TEST(HostileScan, TooLargeTellsTheDeclaredSize) {
  try {
    scan_files::readScan(ScanKind::Png, pngSized(100000, 70000), maxPixels);
    FAIL();
  } catch (const codecs::EOutOfResources& error) {
    EXPECT_STREQ(error.what(), "Picture of 100000 x 70000 pixels is too large to hold in memory");
  }
}

}  // namespace
