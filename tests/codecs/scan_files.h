#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codecs/scan_reader.h"
#include "foundation/surface.h"

// Scan files made in memory by the formats' own libraries, and the pictures
// they should read as.
namespace scan_files {

using Bytes = std::vector<unsigned char>;

// A picture of RGBX words, as the readers give them.
struct Words {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<foundation::PixelWord> pixels;

  foundation::Surface surface() { return {pixels.data(), width, height, width}; }
  foundation::ConstSurface surface() const { return {pixels.data(), width, height, width}; }
  foundation::PixelWord at(std::int32_t x, std::int32_t y) const { return pixels[std::size_t(y) * width + x]; }
  bool operator==(const Words&) const = default;
};
Words wordsOf(std::int32_t width, std::int32_t height,
              const std::function<foundation::PixelWord(std::int32_t x, std::int32_t y)>& pixel);
foundation::PixelWord rgb(unsigned r, unsigned g, unsigned b);

// Samples of one pixel of a test picture, for `channels` samples of `bits`.
using SampleFunction = std::function<std::uint32_t(std::int32_t x, std::int32_t y, int channel)>;

// What a PNG file holds and how: its header, samples and chunks.
struct PngLayout {
  std::int32_t width = 0, height = 0;
  int colourType = 2;  // PNG's IHDR colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int bitDepth = 8;
  bool interlaced = false;
  SampleFunction sample;
  std::vector<std::array<unsigned char, 3>> palette;
  std::vector<unsigned char> paletteAlpha;  // tRNS for a palette
  std::optional<std::uint32_t> pixelsPerMetre;  // pHYs
};
PngLayout pngLayout(std::int32_t width, std::int32_t height, int colourType, int bitDepth, SampleFunction sample,
                    bool interlaced = false);
Bytes pngFile(const PngLayout& layout);

struct TiffPage {
  std::int32_t width = 0, height = 0;
  int samples = 3;
  int bits = 8;
  int photometric = 2;  // PHOTOMETRIC_RGB; -1 leaves the tag out
  int compression = 1;  // COMPRESSION_NONE
  bool tiled = false;
  SampleFunction sample;
  std::vector<std::uint16_t> colourMap;  // 3 << bits entries: red, then green, then blue
  std::optional<float> resolution;
  int resolutionUnit = 2;  // RESUNIT_INCH
  int orientation = 0;     // the Orientation tag, or 0 for none
  int extraSample = -1;    // the ExtraSamples type of a sample after the colours (EXTRASAMPLE_*)
  std::uint32_t rowsPerStrip = 8;
  bool bigEndian = false;
  bool bigTiff = false;  // of the file, as bigEndian: the first page's
};
TiffPage tiffPage(std::int32_t width, std::int32_t height, int samples, int bits, int photometric, int compression,
                  SampleFunction sample, bool tiled = false);
// Written by libtiff itself, into a file of its own.
Bytes tiffFile(const std::vector<TiffPage>& pages);

// A JPEG file of the picture's pixels from TurboJPEG at quality 90.
enum class JpegKind { Colour, Grey, Progressive, Cmyk };
Bytes jpegFile(const Words& picture, JpegKind kind);
// The same file with an Exif block of that orientation (and resolution)
// after its JFIF header.
Bytes withExif(const Bytes& jpeg, int orientation, std::optional<std::uint32_t> dotsPerInch = std::nullopt);
// The same file with the JFIF header's density set.
Bytes withJfifDensity(Bytes jpeg, int units, int x, int y);
// What TurboJPEG itself decodes the file to, upright as stored.
Words turboJpegDecode(const Bytes& jpeg);

// Independent decoders, for results the codecs wrote: libtiff's RGBA reader
// (a page upright) and libpng's simplified reader.
Words libtiffPage(const Bytes& tiff, int page);
int libtiffPageCount(const Bytes& tiff);
Words libpngPicture(const Bytes& png);

// Reads a scan through the codecs, as the loader does, within generous limits.
struct Read {
  int pages = 0;
  std::vector<codecs::PageInfo> info;
  std::vector<Words> pictures;
};
Read readScan(codecs::ScanKind kind, const Bytes& bytes, std::int64_t maxPixels = std::int64_t{1} << 28);

// The big-endian CRC over a PNG chunk's type and data, for patched headers.
void fixPngChunkCrc(Bytes& png, std::size_t chunkStart);

}  // namespace scan_files
