// Writes the scan fuzzers' seed corpora: small files of the common kinds,
// made by the formats' own libraries. Usage: make_scan_seeds CORPUS-FOLDER
// (the folder of fuzz/corpus), which must hold fuzz_png, fuzz_tiff and fuzz_jpeg.
#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "scan_files.h"

namespace {

using scan_files::Bytes;

// Replaces a file of that name. The temporary stream is flushed and closed at the end of the
// statement, so each seed is complete before the next is begun.
void write(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A slanted ramp that wraps at 256, shifted by 70 per channel so that the channels differ: x 18, y
// 12, c 2 gives 362, stored as 106.
std::uint32_t sample(std::int32_t x, std::int32_t y, int c) { return (x * 9 + y * 5 + c * 70) & 0xFF; }

// Samples of `bits` bits.
scan_files::SampleFunction samples(int bits) {
  // Scales 0..255 to the full range of the depth, rounding down: 200 becomes 11 of 15 at 4 bits
  // and 51400 at 16. `bits` is captured by value because the function outlives this call.
  return [bits](auto x, auto y, int c) { return sample(x, y, c) * ((1u << bits) - 1) / 255; };
}

scan_files::PngLayout png(int colourType, int bits, bool interlaced = false) {
  // At an odd width packed rows end inside a byte: 19 samples of 1 bit take 3 bytes with 5 bits
  // unused.
  scan_files::PngLayout layout = scan_files::pngLayout(19, 13, colourType, bits, samples(bits), interlaced);
  // Colour type 3 is the palette kind; it gets one colour for each index the depth can express, 16
  // at 4 bits.
  if (colourType == 3)
    for (unsigned i = 0; i < (1u << bits); ++i) layout.palette.push_back({(unsigned char)(i * 16), (unsigned char)i, 0});
  layout.pixelsPerMetre = 11811;
  return layout;
}

scan_files::TiffPage tiffPage(int channels, int bits, int photometric, int compression, bool tiled = false) {
  // TIFF tiles have sides that are multiples of 16, so a page of 21 x 17 leaves its edge tiles
  // partly filled.
  scan_files::TiffPage page =
      scan_files::tiffPage(21, 17, channels, bits, photometric, compression, samples(bits), tiled);
  page.resolution = 300;
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
    return 2;
  }
  const std::string corpus = argv[1];
  // The arguments are PNG's colour type (0 grey, 2 RGB, 3 palette, 6 RGB with alpha) and the bits
  // per sample.
  write(corpus + "/fuzz_png/rgb8.png", scan_files::pngFile(png(2, 8)));
  write(corpus + "/fuzz_png/rgba8-interlaced.png", scan_files::pngFile(png(6, 8, true)));
  write(corpus + "/fuzz_png/grey1.png", scan_files::pngFile(png(0, 1)));
  write(corpus + "/fuzz_png/grey16.png", scan_files::pngFile(png(0, 16)));
  write(corpus + "/fuzz_png/palette4.png", scan_files::pngFile(png(3, 4)));

  write(corpus + "/fuzz_tiff/rgb-lzw.tif", scan_files::tiffFile({tiffPage(3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW)}));
  write(corpus + "/fuzz_tiff/rgb-tiled-deflate.tif",
        scan_files::tiffFile({tiffPage(3, 8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, true)}));
  write(corpus + "/fuzz_tiff/rgb-jpeg.tif", scan_files::tiffFile({tiffPage(3, 8, PHOTOMETRIC_RGB, COMPRESSION_JPEG)}));
  // The second page is Group 3, so this one seed reaches both fax codings and the step from page
  // to page.
  write(corpus + "/fuzz_tiff/g4-two-pages.tif",
        scan_files::tiffFile({tiffPage(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4),
                              tiffPage(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3)}));
  write(corpus + "/fuzz_tiff/grey16-packbits.tif",
        scan_files::tiffFile({tiffPage(1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS)}));
  scan_files::TiffPage rgba = tiffPage(4, 16, PHOTOMETRIC_RGB, COMPRESSION_LZW);
  rgba.extraSample = EXTRASAMPLE_UNASSALPHA;
  // The first stored row is the right-hand side of the upright picture, which is therefore 17 wide
  // and 21 high.
  rgba.orientation = ORIENTATION_RIGHTTOP;
  write(corpus + "/fuzz_tiff/rgba16-turned.tif", scan_files::tiffFile({rgba}));
  scan_files::TiffPage palette = tiffPage(1, 4, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, true);
  // TIFF keeps all the reds, then all the greens, then all the blues: 48 values here. 15 * 4369 is
  // 65535, and the shift halves each following channel, so the last colour is 65535, 32767, 16383.
  for (int c = 0; c < 3; ++c)
    for (unsigned i = 0; i < 16; ++i) palette.colourMap.push_back(static_cast<std::uint16_t>(i * 4369 >> c));
  palette.orientation = ORIENTATION_LEFTBOT;
  palette.bigEndian = true;
  write(corpus + "/fuzz_tiff/palette4-tiled-turned.tif", scan_files::tiffFile({palette}));

  const scan_files::Words picture =
      scan_files::wordsOf(24, 16, [](auto x, auto y) { return scan_files::rgb(sample(x, y, 0), sample(x, y, 1), sample(x, y, 2)); });
  write(corpus + "/fuzz_jpeg/baseline.jpg", scan_files::jpegFile(picture, scan_files::JpegKind::Colour));
  write(corpus + "/fuzz_jpeg/progressive.jpg", scan_files::jpegFile(picture, scan_files::JpegKind::Progressive));
  write(corpus + "/fuzz_jpeg/grey.jpg", scan_files::jpegFile(picture, scan_files::JpegKind::Grey));
  write(corpus + "/fuzz_jpeg/exif-turned.jpg",
        scan_files::withExif(scan_files::jpegFile(picture, scan_files::JpegKind::Colour), 6, 300));
  return 0;
}
