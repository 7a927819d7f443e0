// Good scans of every kind read as the pictures they hold.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "codecs/memory_source.h"
#include "codecs/scan_reader.h"
#include "scan_files.h"

namespace {

using codecs::ScanKind;
using foundation::PixelWord;
using scan_files::Bytes;
using scan_files::rgb;
using scan_files::Words;

// At 1 bit a row of 37 pixels fills 4 bytes and 5 bits of a fifth; at 4 bits it fills 18 bytes and
// half of another. A reader that drops or adds the tail of a row therefore gives a wrong picture.
constexpr std::int32_t W = 37;  // odd sizes: partial bytes, tiles and interlace passes
constexpr std::int32_t H = 23;

// These functions of the place are used twice: as the samples written into a file and in the
// arithmetic of the expected picture. The mask wraps them, so red at (36, 22) is 252 + 66 = 318,
// kept as 62.
unsigned red(std::int32_t x, std::int32_t y) { return (x * 7 + y * 3) & 0xFF; }
unsigned green(std::int32_t x, std::int32_t y) { return (x * y) & 0xFF; }
unsigned blue(std::int32_t x, std::int32_t) { return (255 - x * 5) & 0xFF; }
unsigned greyOf(std::int32_t x, std::int32_t y) { return (x * 11 + y * 5) & 0xFF; }
// The low byte varies from place to place, so that rounding to 8 bits differs from cutting: at (3,
// 0) the value is 5326, which rounds to 21 while its high byte is 20.
std::uint32_t deep(std::int32_t x, std::int32_t y) { return (x * 1733 + y * 911 + 127) & 0xFFFF; }
unsigned alphaOf(std::int32_t x, std::int32_t y) { return (x * 13 + y * 29) & 0xFF; }
// At 1 bit the term 2 * y vanishes, which leaves upright stripes one pixel wide. At 8 bits the
// values stay within 0 to 80 on a W by H page.
unsigned levelOf(std::int32_t x, std::int32_t y, int bits) { return (x + 2 * y) % (1u << bits); }

PixelWord greyWord(unsigned g) { return rgb(g, g, g); }
// For 1, 2, 4 and 8 bits the divisor is 1, 3, 15 or 255, each of which divides 255, so the integer
// division is exact: level 5 of 4 bits becomes 1275 / 15 = 85.
unsigned scaledLevel(unsigned level, int bits) { return level * 255 / ((1u << bits) - 1); }
// 65535 / 257 is exactly 255, so both ends of the 16-bit range map onto the ends of the 8-bit one.
// As 257 is odd, no value falls halfway between two results.
unsigned rounded16(std::uint32_t v) { return static_cast<unsigned>(std::lround(v / 257.0)); }
// The division by 255.0 makes the whole sum floating point before the alpha is taken off, so
// nothing wraps below zero. Colour 100 with alpha 128 gives 50.2 + 255 - 128 = 177; alpha 0 gives
// white and alpha 255 the colour itself.
unsigned overWhite(unsigned c, unsigned a) { return static_cast<unsigned>(std::lround(c * a / 255.0 + 255 - a)); }

// Built once at start-up and compared with every lossless 8-bit RGB case, whatever the compression
// or layout of the file.
const Words colourPicture = scan_files::wordsOf(W, H, [](auto x, auto y) { return rgb(red(x, y), green(x, y), blue(x, y)); });
// Any component from 2 upward answers blue, so a layout with an alpha sample has to pick that one
// out before it calls this.
std::uint32_t colourSample(std::int32_t x, std::int32_t y, int c) {
  return c == 0 ? red(x, y) : c == 1 ? green(x, y) : blue(x, y);
}

// A picture of gentle slopes, which JPEG keeps within a few levels: the
// lossy cases compare with it, the picture that was encoded.
unsigned triangle(int v) { return v % 512 < 256 ? v % 512 : 511 - v % 512; }
// The fold in triangle keeps neighbours close even where a slope turns: 255 and 256 both give 255,
// and 511 and 512 both give 0. Blue at (36, 22) is triangle(266) = 245. It is defined for places
// beyond W and H too, which the tall and wide pages below rely on.
PixelWord smoothPixel(std::int32_t x, std::int32_t y) {
  return rgb(triangle(x * 6), triangle(y * 10), triangle(128 + 2 * x + 3 * y));
}
// Holds only W by H pixels; pages of other sizes call smoothPixel itself instead of indexing this
// picture.
const Words smoothPicture = scan_files::wordsOf(W, H, smoothPixel);
// The largest difference allowed in a single colour component, not a sum over the pixel.
constexpr int jpegTolerance = 12;
Bytes smoothJpeg(scan_files::JpegKind kind) { return scan_files::jpegFile(smoothPicture, kind); }
// Red is the lowest byte of a PixelWord, so the weights for red, green and blue go with shifts of
// 0, 8 and 16. They are the luma weights JPEG uses: at (0, 0) the colours 0, 0 and 128 give 14.6,
// hence grey 15.
Words smoothGrey() {
  return scan_files::wordsOf(W, H, [](auto x, auto y) {
    const PixelWord p = smoothPicture.at(x, y);
    return greyWord(static_cast<unsigned>(std::lround(0.299 * (p & 0xFF) + 0.587 * (p >> 8 & 0xFF) + 0.114 * (p >> 16 & 0xFF))));
  });
}

// The file and the expected picture are functions, so they are built when the case runs and not
// while the table is initialised.
struct GoodCase {
  // Becomes the end of the test's name, so it has to be unique in the table and made of letters
  // and digits.
  const char* name;
  ScanKind kind;
  std::function<Bytes()> file;
  // Worked out from the sample functions, never by decoding the file, so that a mistake in a
  // reader cannot slip into the expectation.
  std::function<Words()> expected;
  int tolerance = 0;  // largest difference of a component allowed (lossy kinds)
};

// The colour type is PNG's own number: 0 is grey, 2 RGB, 3 palette, 4 grey with alpha and 6 RGB
// with alpha. The sample function has to answer for as many components as that type has.
scan_files::PngLayout png(int colourType, int bits, scan_files::SampleFunction sample, bool interlaced = false) {
  return scan_files::pngLayout(W, H, colourType, bits, std::move(sample), interlaced);
}

// Writes raw levels, not shades, so that the reader has to do the widening that greyLevels
// expects. Both take their levels from levelOf and must go on doing so.
Bytes greyLevelsPng(int bits) {
  return scan_files::pngFile(png(0, bits, [bits](auto x, auto y, int) { return levelOf(x, y, bits); }));
}
// At 2 bits the levels 0, 1, 2 and 3 are expected as 0, 85, 170 and 255.
Words greyLevels(int bits) {
  return scan_files::wordsOf(W, H, [bits](auto x, auto y) { return greyWord(scaledLevel(levelOf(x, y, bits), bits)); });
}

Bytes palettePng() {
  scan_files::PngLayout layout = png(3, 4, [](auto x, auto y, int) { return levelOf(x, y, 4); });
  // Red rises while green falls by the same 17, and blue goes its own way, so swapped components
  // or a shifted index change the picture.
  for (unsigned i = 0; i < 16; ++i) layout.palette.push_back({(unsigned char)(i * 17), (unsigned char)(255 - i * 17), (unsigned char)(i * 5)});
  // The list is shorter than the palette on purpose: PNG lets it stop early, and a reader must not
  // look for an alpha behind its end.
  layout.paletteAlpha = {0, 128};  // entries 0 and 1 see-through, the rest opaque
  return scan_files::pngFile(layout);
}
// Alpha belongs to the entry and not to the pixel. Entry 0 comes out white; entry 1, which is 17,
// 238, 5 with alpha 128, comes out as 136, 246, 130.
Words paletteExpected() {
  return scan_files::wordsOf(W, H, [](auto x, auto y) {
    const unsigned i = levelOf(x, y, 4);
    const unsigned a = i == 0 ? 0 : i == 1 ? 128 : 255;
    return rgb(overWhite(i * 17, a), overWhite(255 - i * 17, a), overWhite(i * 5, a));
  });
}

// The 8-bit RGB page shared by the compression cases: its samples are those of colourPicture, so
// only the packing differs between them.
scan_files::TiffPage tiffPage(int compression, bool tiled = false) {
  return scan_files::tiffPage(W, H, 3, 8, PHOTOMETRIC_RGB, compression, colourSample, tiled);
}
// Also the base for palette pages, whose samples are indices. A photometric of -1 leaves the tag
// out of the file.
scan_files::TiffPage tiffGrey(int bits, int photometric, int compression = COMPRESSION_NONE, bool tiled = false) {
  return scan_files::tiffPage(
      W, H, 1, bits, photometric, compression,
      [bits](auto x, auto y, int) -> std::uint32_t { return bits == 16 ? deep(x, y) : bits == 8 ? greyOf(x, y) : levelOf(x, y, bits); },
      tiled);
}
Bytes oneTiff(const scan_files::TiffPage& page) { return scan_files::tiffFile({page}); }

// A 1-bit page: set bits are ink with min-is-white, paper with min-is-black.
Words bilevel(bool setIsBlack) {
  // With setIsBlack, level 1 gives 0 and level 0 gives 255; without it the comparison turns both
  // round. The compression has no say in this, only the photometric does.
  return scan_files::wordsOf(W, H, [setIsBlack](auto x, auto y) {
    return greyWord((levelOf(x, y, 1) == 1) == setIsBlack ? 0 : 255);
  });
}

// Its factors differ from those of deep, so an alpha taken for a colour, or the reverse, shows.
std::uint32_t deepAlpha(std::int32_t x, std::int32_t y) { return (x * 3001 + y * 7919 + 5) & 0xFFFF; }
std::uint32_t alphaSample(std::int32_t x, std::int32_t y, int bits) { return bits == 16 ? deepAlpha(x, y) : alphaOf(x, y); }
// At 16 bits the components are one ramp shifted by 0, 4099 and 8198, and the mask comes after the
// shift, so each wraps at another place. At 8 bits they are the colours of colourPicture.
std::uint32_t colourSampleOf(std::int32_t x, std::int32_t y, int c, int bits) {
  return bits == 16 ? (deep(x, y) + c * 4099) & 0xFFFF : colourSample(x, y, c);
}
// An RGB page with an alpha sample of the given ExtraSamples type; a
// premultiplied one stores each colour times the alpha.
scan_files::TiffPage rgbaTiff(int bits, int extraSample) {
  // Only the associated type changes the stored colours. The unassociated one stores them as they
  // are and leaves the product to the reader.
  const bool premultiplied = extraSample == EXTRASAMPLE_ASSOCALPHA;
  scan_files::TiffPage page = scan_files::tiffPage(W, H, 4, bits, PHOTOMETRIC_RGB, COMPRESSION_LZW,
                                                   [bits, premultiplied](auto x, auto y, int c) -> std::uint32_t {
                                                     const std::uint32_t a = alphaSample(x, y, bits);
                                                     // Alpha is the fourth sample and is stored unchanged
                                                     // in both types; only the three before it are ever
                                                     // multiplied.
                                                     if (c == 3) return a;
                                                     const std::uint32_t v = colourSampleOf(x, y, c, bits);
                                                     const double top = bits == 16 ? 65535 : 255;
                                                     // With 8 bits, colour 200 under alpha 100 is stored
                                                     // as 78 when premultiplied and as 200 otherwise. The
                                                     // rounding here is part of the file, so
                                                     // rgbaOverWhite repeats it.
                                                     return premultiplied ? static_cast<std::uint32_t>(std::lround(v * (a / top))) : v;
                                                   });
  page.extraSample = extraSample;
  return page;
}
// What such a page reads as: each sample rounded to 8 bits, then laid over
// white (a premultiplied colour needs no product: c + 255 - a).
Words rgbaOverWhite(int bits, bool premultiplied) {
  // These cases are compared without tolerance, so the order of the roundings matters as much as
  // the formula.
  return scan_files::wordsOf(W, H, [=](auto x, auto y) {
    // At 8 bits the samples pass unchanged; at 16 bits colour and alpha are each reduced on their
    // own before they are combined.
    const auto eight = [bits](std::uint32_t v) { return bits == 16 ? rounded16(v) : v; };
    const unsigned a = eight(alphaSample(x, y, bits));
    unsigned c[3];
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t v = colourSampleOf(x, y, i, bits);
      const double top = bits == 16 ? 65535 : 255;
      // The premultiplied branch first repeats the product at full depth, as it was stored, and
      // only then reduces it to 8 bits. Stored 78 under alpha 100 gives 78 + 255 - 100 = 233; the
      // straight branch reaches 233 from colour 200. Adding 255 before subtracting the alpha keeps
      // the unsigned sum from passing below zero.
      c[i] = premultiplied ? std::min(255u, eight(static_cast<std::uint32_t>(std::lround(v * (alphaSample(x, y, bits) / top)))) + 255 - a)
                           : overWhite(eight(v), a);
    }
    return rgb(c[0], c[1], c[2]);
  });
}

// A 4-bit palette page whose 16 entries are grey of the given 16-bit value.
Bytes greyPaletteTiff(const std::function<std::uint32_t(unsigned)>& entry) {
  scan_files::TiffPage page = tiffGrey(4, PHOTOMETRIC_PALETTE);
  // A TIFF colour map holds all the reds, then all the greens, then all the blues, so the
  // component is the outer loop. Sixteen entries make 48 values.
  for (int c = 0; c < 3; ++c)
    for (unsigned i = 0; i < 16; ++i) page.colourMap.push_back(static_cast<std::uint16_t>(entry(i)));
  return oneTiff(page);
}

Bytes paletteTiff() {
  scan_files::TiffPage page = tiffGrey(8, PHOTOMETRIC_PALETTE);
  // Replaces greyOf, which tiffGrey gives to 8-bit pages, because the expected picture looks its
  // entries up by levelOf.
  page.sample = [](auto x, auto y, int) -> std::uint32_t { return levelOf(x, y, 8); };
  // Multiplying by 257 widens a byte so that it survives either way of narrowing: 80 becomes
  // 20560, which rounds and cuts back to 80. The rounding itself is tested by
  // TiffPaletteOf16BitEntries.
  for (int c = 0; c < 3; ++c)
    for (unsigned i = 0; i < 256; ++i) page.colourMap.push_back(static_cast<std::uint16_t>(((c == 0 ? i : c == 1 ? 255 - i : i / 2)) * 257));
  return oneTiff(page);
}

// A case that names no tolerance must match exactly. TiffJpeg is allowed 40 because it encodes
// colourPicture, whose values jump where they wrap, and not the gentle slopes of smoothPicture.
const GoodCase goodCases[] = {
    {"PngRgb8", ScanKind::Png, [] { return scan_files::pngFile(png(2, 8, colourSample)); }, [] { return colourPicture; }},
    {"PngRgb8Interlaced", ScanKind::Png, [] { return scan_files::pngFile(png(2, 8, colourSample, true)); },
     [] { return colourPicture; }},
    {"PngRgb16RoundsTo8", ScanKind::Png,
     [] { return scan_files::pngFile(png(2, 16, [](auto x, auto y, int c) { return (deep(x, y) + c * 4099) & 0xFFFF; })); },
     [] {
       // The mask has to come before the rounding, as it did in the file: a sum of 69099 was
       // stored as 3563, which reads as 14.
       return scan_files::wordsOf(W, H, [](auto x, auto y) {
         return rgb(rounded16(deep(x, y)), rounded16((deep(x, y) + 4099) & 0xFFFF), rounded16((deep(x, y) + 8198) & 0xFFFF));
       });
     }},
    {"PngRgb16Interlaced", ScanKind::Png,
     [] { return scan_files::pngFile(png(2, 16, [](auto x, auto y, int) { return deep(x, y); }, true)); },
     [] { return scan_files::wordsOf(W, H, [](auto x, auto y) { return greyWord(rounded16(deep(x, y))); }); }},
    {"PngGrey1", ScanKind::Png, [] { return greyLevelsPng(1); }, [] { return greyLevels(1); }},
    {"PngGrey2", ScanKind::Png, [] { return greyLevelsPng(2); }, [] { return greyLevels(2); }},
    {"PngGrey4", ScanKind::Png, [] { return greyLevelsPng(4); }, [] { return greyLevels(4); }},
    {"PngGrey8", ScanKind::Png, [] { return greyLevelsPng(8); }, [] { return greyLevels(8); }},
    {"PngGrey16", ScanKind::Png, [] { return scan_files::pngFile(png(0, 16, [](auto x, auto y, int) { return deep(x, y); })); },
     [] { return scan_files::wordsOf(W, H, [](auto x, auto y) { return greyWord(rounded16(deep(x, y))); }); }},
    {"PngGreyAlpha", ScanKind::Png,
     [] { return scan_files::pngFile(png(4, 8, [](auto x, auto y, int c) { return c == 0 ? greyOf(x, y) : alphaOf(x, y); })); },
     [] { return scan_files::wordsOf(W, H, [](auto x, auto y) { return greyWord(overWhite(greyOf(x, y), alphaOf(x, y))); }); }},
    {"PngRgbaInterlaced", ScanKind::Png,
     [] { return scan_files::pngFile(png(6, 8, [](auto x, auto y, int c) { return c < 3 ? colourSample(x, y, c) : alphaOf(x, y); }, true)); },
     [] {
       // Alpha changes from pixel to pixel here, so an interlaced picture laid over white with the
       // alpha of a neighbour would differ.
       return scan_files::wordsOf(W, H, [](auto x, auto y) {
         const unsigned a = alphaOf(x, y);
         return rgb(overWhite(red(x, y), a), overWhite(green(x, y), a), overWhite(blue(x, y), a));
       });
     }},
    {"PngPaletteWithTransparency", ScanKind::Png, palettePng, paletteExpected},
    {"TiffUncompressed", ScanKind::Tiff, [] { return oneTiff(tiffPage(COMPRESSION_NONE)); }, [] { return colourPicture; }},
    {"TiffLzw", ScanKind::Tiff, [] { return oneTiff(tiffPage(COMPRESSION_LZW)); }, [] { return colourPicture; }},
    {"TiffDeflate", ScanKind::Tiff, [] { return oneTiff(tiffPage(COMPRESSION_ADOBE_DEFLATE)); }, [] { return colourPicture; }},
    {"TiffPackBits", ScanKind::Tiff, [] { return oneTiff(tiffPage(COMPRESSION_PACKBITS)); }, [] { return colourPicture; }},
    {"TiffTiledLzw", ScanKind::Tiff, [] { return oneTiff(tiffPage(COMPRESSION_LZW, true)); }, [] { return colourPicture; }},
    {"TiffJpeg", ScanKind::Tiff, [] { return oneTiff(tiffPage(COMPRESSION_JPEG)); }, [] { return colourPicture; }, 40},
    {"TiffG3MinIsWhite", ScanKind::Tiff, [] { return oneTiff(tiffGrey(1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3)); },
     [] { return bilevel(true); }},
    {"TiffG4MinIsWhite", ScanKind::Tiff, [] { return oneTiff(tiffGrey(1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4)); },
     [] { return bilevel(true); }},
    {"TiffG4MinIsBlack", ScanKind::Tiff, [] { return oneTiff(tiffGrey(1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4)); },
     [] { return bilevel(false); }},
    {"TiffGrey8MinIsBlack", ScanKind::Tiff, [] { return oneTiff(tiffGrey(8, PHOTOMETRIC_MINISBLACK)); },
     [] { return scan_files::wordsOf(W, H, [](auto x, auto y) { return greyWord(greyOf(x, y)); }); }},
    {"TiffGrey8MinIsWhite", ScanKind::Tiff, [] { return oneTiff(tiffGrey(8, PHOTOMETRIC_MINISWHITE)); },
     [] { return scan_files::wordsOf(W, H, [](auto x, auto y) { return greyWord(255 - greyOf(x, y)); }); }},
    {"TiffGrey16RoundsTo8", ScanKind::Tiff, [] { return oneTiff(tiffGrey(16, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW)); },
     [] { return scan_files::wordsOf(W, H, [](auto x, auto y) { return greyWord(rounded16(deep(x, y))); }); }},
    {"TiffRgb16RoundsTo8", ScanKind::Tiff,
     [] {
       // The same samples as the 16-bit RGB PNG, so both readers are held to one way of rounding.
       return oneTiff(scan_files::tiffPage(W, H, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE,
                                           [](auto x, auto y, int c) { return (deep(x, y) + c * 4099) & 0xFFFF; }));
     },
     [] {
       return scan_files::wordsOf(W, H, [](auto x, auto y) {
         return rgb(rounded16(deep(x, y)), rounded16((deep(x, y) + 4099) & 0xFFFF), rounded16((deep(x, y) + 8198) & 0xFFFF));
       });
     }},
    {"TiffGrey16MinIsWhite", ScanKind::Tiff, [] { return oneTiff(tiffGrey(16, PHOTOMETRIC_MINISWHITE)); },
     [] { return scan_files::wordsOf(W, H, [](auto x, auto y) { return greyWord(rounded16(0xFFFF - deep(x, y))); }); }},
    {"TiffTiledGrey16RoundsTo8", ScanKind::Tiff, [] { return oneTiff(tiffGrey(16, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, true)); },
     [] { return scan_files::wordsOf(W, H, [](auto x, auto y) { return greyWord(rounded16(deep(x, y))); }); }},
    {"TiffTiledRgb16RoundsTo8", ScanKind::Tiff,
     [] {
       // The tiled twin of TiffRgb16RoundsTo8: the last argument is all that differs, and the
       // expected picture is the same.
       return oneTiff(scan_files::tiffPage(W, H, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE,
                                           [](auto x, auto y, int c) { return (deep(x, y) + c * 4099) & 0xFFFF; }, true));
     },
     [] {
       return scan_files::wordsOf(W, H, [](auto x, auto y) {
         return rgb(rounded16(deep(x, y)), rounded16((deep(x, y) + 4099) & 0xFFFF), rounded16((deep(x, y) + 8198) & 0xFFFF));
       });
     }},
    {"TiffTiledG4MinIsWhite", ScanKind::Tiff, [] { return oneTiff(tiffGrey(1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, true)); },
     [] { return bilevel(true); }},
    {"TiffPalette", ScanKind::Tiff, paletteTiff,
     [] {
       // The widened colour map has to come back as the bytes it was made from; blue is halved
       // with the remainder dropped, as in paletteTiff.
       return scan_files::wordsOf(W, H, [](auto x, auto y) {
         const unsigned i = levelOf(x, y, 8);
         return rgb(i, 255 - i, i / 2);
       });
     }},
    {"JpegBaseline", ScanKind::Jpeg, [] { return smoothJpeg(scan_files::JpegKind::Colour); }, [] { return smoothPicture; },
     jpegTolerance},
    {"JpegProgressive", ScanKind::Jpeg, [] { return smoothJpeg(scan_files::JpegKind::Progressive); },
     [] { return smoothPicture; }, jpegTolerance},
    {"JpegGrey", ScanKind::Jpeg, [] { return smoothJpeg(scan_files::JpegKind::Grey); }, smoothGrey, jpegTolerance},
    {"TiffGrey2", ScanKind::Tiff, [] { return oneTiff(tiffGrey(2, PHOTOMETRIC_MINISBLACK)); }, [] { return greyLevels(2); }},
    {"TiffGrey4", ScanKind::Tiff, [] { return oneTiff(tiffGrey(4, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW)); },
     [] { return greyLevels(4); }},
    {"TiffTiledGrey4MinIsWhite", ScanKind::Tiff, [] { return oneTiff(tiffGrey(4, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, true)); },
     [] { return scan_files::wordsOf(W, H, [](auto x, auto y) { return greyWord(255 - scaledLevel(levelOf(x, y, 4), 4)); }); }},
    // Without a PhotometricInterpretation, as libtiff reads such a page: one
    // sample is min-is-black, three are RGB.
    {"TiffGreyWithoutPhotometric", ScanKind::Tiff, [] { return oneTiff(tiffGrey(8, -1)); },
     [] { return scan_files::wordsOf(W, H, [](auto x, auto y) { return greyWord(greyOf(x, y)); }); }},
    {"TiffRgbWithoutPhotometric", ScanKind::Tiff,
     [] {
       scan_files::TiffPage page = tiffPage(COMPRESSION_NONE);
       page.photometric = -1;
       return oneTiff(page);
     },
     [] { return colourPicture; }},
    {"TiffRgbaStraight", ScanKind::Tiff, [] { return oneTiff(rgbaTiff(8, EXTRASAMPLE_UNASSALPHA)); },
     [] { return rgbaOverWhite(8, false); }},
    {"TiffRgbaPremultiplied", ScanKind::Tiff, [] { return oneTiff(rgbaTiff(8, EXTRASAMPLE_ASSOCALPHA)); },
     [] { return rgbaOverWhite(8, true); }},
    {"TiffRgba16RoundsTo8", ScanKind::Tiff, [] { return oneTiff(rgbaTiff(16, EXTRASAMPLE_UNASSALPHA)); },
     [] { return rgbaOverWhite(16, false); }},
    {"TiffTiledRgba16Premultiplied", ScanKind::Tiff,
     [] {
       scan_files::TiffPage page = rgbaTiff(16, EXTRASAMPLE_ASSOCALPHA);
       // Set on the finished page, since rgbaTiff has no parameter for tiles. The layout must not
       // change what the page reads as.
       page.tiled = true;
       return oneTiff(page);
     },
     [] { return rgbaOverWhite(16, true); }},
    {"TiffGreyAlpha16RoundsTo8", ScanKind::Tiff,
     [] {
       scan_files::TiffPage page = scan_files::tiffPage(W, H, 2, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE,
                                                        [](auto x, auto y, int c) { return c == 0 ? deep(x, y) : deepAlpha(x, y); });
       page.extraSample = EXTRASAMPLE_UNASSALPHA;
       return oneTiff(page);
     },
     [] {
       return scan_files::wordsOf(W, H, [](auto x, auto y) {
         // Grey and alpha are each rounded to 8 bits before blending, the same order as in
         // rgbaOverWhite.
         return greyWord(overWhite(rounded16(deep(x, y)), rounded16(deepAlpha(x, y))));
       });
     }},
    // An extra sample of no stated meaning after one grey sample is no alpha.
    {"TiffGreyWithAnUnspecifiedSample", ScanKind::Tiff,
     [] {
       // The second sample would show if it were taken for alpha: at (0, 0) both samples are 0,
       // which would blend to white, while the expected pixel is black.
       scan_files::TiffPage page = scan_files::tiffPage(W, H, 2, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE,
                                                        [](auto x, auto y, int c) { return c == 0 ? greyOf(x, y) : alphaOf(x, y); });
       page.extraSample = EXTRASAMPLE_UNSPECIFIED;
       return oneTiff(page);
     },
     [] { return scan_files::wordsOf(W, H, [](auto x, auto y) { return greyWord(greyOf(x, y)); }); }},
    {"TiffBigEndianGrey16", ScanKind::Tiff,
     [] {
       scan_files::TiffPage page = tiffGrey(16, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW);
       // The expected picture does not change with the byte order. A sample left unswapped would
       // be far off: 5326 is 0x14CE, and 0xCE14 would read as 205 instead of 21.
       page.bigEndian = true;
       return oneTiff(page);
     },
     [] { return scan_files::wordsOf(W, H, [](auto x, auto y) { return greyWord(rounded16(deep(x, y))); }); }},
    {"TiffBigEndianTiledRgb16", ScanKind::Tiff,
     [] {
       // Three samples to a pixel in tiles: each 16-bit sample has to be swapped by itself,
       // without changing the order of the components.
       scan_files::TiffPage page = scan_files::tiffPage(W, H, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_NONE,
                                                        [](auto x, auto y, int c) { return (deep(x, y) + c * 4099) & 0xFFFF; }, true);
       page.bigEndian = true;
       return oneTiff(page);
     },
     [] {
       return scan_files::wordsOf(W, H, [](auto x, auto y) {
         return rgb(rounded16(deep(x, y)), rounded16((deep(x, y) + 4099) & 0xFFFF), rounded16((deep(x, y) + 8198) & 0xFFFF));
       });
     }},
    // Entries of a 16-bit colour map are rounded to 8 bits, not cut.
    {"TiffPaletteOf16BitEntries", ScanKind::Tiff, [] { return greyPaletteTiff([](unsigned i) { return i * 257 + 200; }); },
     [] {
       return scan_files::wordsOf(W, H, [](auto x, auto y) {
         const unsigned i = levelOf(x, y, 4);
         // Rounding shows in every entry: i * 257 + 200 lies 0.78 above i, so entry 15, which is
         // 4055, reads as 16, while cutting off the low byte would give 15.
         return greyWord(rounded16(i * 257 + 200));
       });
     }},
};

// Has no state of its own; it only carries a GoodCase to the test below.
class GoodScan : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodScan, ReadsAsItsPixels) {
  const GoodCase& c = GetParam();
  const scan_files::Read read = scan_files::readScan(c.kind, c.file());
  // Stops the test before pictures[0] is touched when the file gave no page.
  ASSERT_EQ(read.pages, 1);
  const Words expected = c.expected();
  const Words& got = read.pictures[0];
  // The loops below run over W and H, so both sizes have to agree before a pixel is indexed.
  ASSERT_EQ(got.width, expected.width);
  ASSERT_EQ(got.height, expected.height);
  // Kept over the whole picture, so a lossy case that fails reports its largest difference rather
  // than the first one above the limit.
  int worst = 0;
  for (std::int32_t y = 0; y < H; ++y) {
    for (std::int32_t x = 0; x < W; ++x) {
      const PixelWord a = got.at(x, y), b = expected.at(x, y);
      // Each page comes out opaque, even from a file with alpha, since it was laid over white. The
      // lossy comparison below leaves this byte out, so it needs a check of its own.
      ASSERT_EQ(a >> 24, 0xFFu) << "at " << x << ", " << y;
      for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
      // A lossless case stops at its first wrong pixel and names the place, which the total at the
      // end could not do.
      if (c.tolerance == 0) {
        ASSERT_EQ(a, b) << "at " << x << ", " << y;
      }
    }
  }
  EXPECT_LE(worst, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GoodScan, testing::ValuesIn(goodCases),
                         [](const testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.name); });

// Each page has its own width and its own shade, so a page that is repeated, skipped or read out
// of turn is noticed.
TEST(TiffPages, EveryPageReadsInOrder) {
  std::vector<scan_files::TiffPage> pages;
  for (int i = 0; i < 3; ++i) {
    scan_files::TiffPage page = tiffGrey(8, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW);
    page.width = W + i;
    // The page number is captured by value because the function is called only when the file is
    // written, after the loop has ended.
    page.sample = [i](auto x, auto y, int) -> std::uint32_t { return (greyOf(x, y) + 40 * i) & 0xFF; };
    pages.push_back(page);
  }
  const scan_files::Read read = scan_files::readScan(ScanKind::Tiff, scan_files::tiffFile(pages));
  ASSERT_EQ(read.pages, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read.pictures[i].width, W + i);
    EXPECT_EQ(read.pictures[i],
              scan_files::wordsOf(W + i, H, [i](auto x, auto y) { return greyWord((greyOf(x, y) + 40 * i) & 0xFF); }));
  }
}

// Bytes in memory (which outlive it) that count the reads made of them, and
// may say which file they are.
class CountedSource : public codecs::MemorySource {
 public:
  // Without an identity a source does not say which file it is. With one, separate openings can be
  // known to be of the same file.
  CountedSource(const Bytes& bytes, std::optional<codecs::FileIdentity> file) : MemorySource(bytes), file_(file) {}
  // Counts calls, whatever their size, and counts before passing on, so a read that throws is
  // counted as well.
  void readAt(std::int64_t offset, void* into, std::int64_t size) override {
    ++reads;
    MemorySource::readAt(offset, into, size);
  }
  std::optional<codecs::FileIdentity> identity() const override { return file_; }
  long reads = 0;

 private:
  std::optional<codecs::FileIdentity> file_;
};

// Reads page `index` of a reader over one-pixel pages each of grey
// `index` % 256; false when it holds another.
bool readsItsOwnPage(codecs::ScanReader& reader, int index) {
  const codecs::PageInfo info = reader.page(index);
  // The buffer takes its size from the page's own information, and the count is widened before the
  // multiplication so that the product is not computed as an int.
  Words picture{info.width, info.height, std::vector<PixelWord>(std::size_t(info.width) * info.height)};
  reader.decode(index, picture.surface());
  // A page that is not a single pixel fails here too, before the pixel is looked at. Page 257, for
  // example, has to hold grey 1.
  return picture.pixels.size() == 1 && picture.pixels[0] == greyWord(index % 256);
}

// A file of many pages costs reads in proportion to its pages, however its
// pages are read: the chain of directories is followed once, not again
// for each page.
constexpr int manyPages = 1500;
// With 1500 pages the limit is 60,000 reads. Following the whole chain again for each page would
// visit 2,250,000 directories and go far beyond it.
constexpr long readsPerPage = 40;  // about 8 in one opening, 17 each in one of its own

Bytes fileOfManyPages(int count = manyPages, bool bigEndian = false, bool bigTiff = false) {
  std::vector<scan_files::TiffPage> pages;
  for (int i = 0; i < count; ++i) {
    scan_files::TiffPage page = tiffGrey(8, PHOTOMETRIC_MINISBLACK);
    // One pixel to a page keeps the reads down to those that the directories and their chain need.
    page.width = page.height = 1;
    page.sample = [i](auto, auto, int) -> std::uint32_t { return i % 256; };
    // Byte order and header size hold for a whole file, so every page is given the same values.
    page.bigEndian = bigEndian;
    page.bigTiff = bigTiff;
    pages.push_back(page);
  }
  return scan_files::tiffFile(pages);
}

// A file of its own for each `unique` address, unlike any that a test reads
// from the disk.
codecs::FileIdentity fileOfItsOwn(const void* unique) {
  // The same address gives the same identity, so a test that passes one object throughout has all
  // its openings taken for one file. The object should live as long as the test uses the identity.
  return {~std::uint64_t{0}, reinterpret_cast<std::uintptr_t>(unique), 1, 2, 3};
}

TEST(TiffPages, ManyPagesReadInOneOpeningCostReadsInProportion) {
  const Bytes bytes = fileOfManyPages();
  // No identity is given: the saving tested here has to come from the one reader that stays open.
  CountedSource source(bytes, std::nullopt);
  const std::unique_ptr<codecs::ScanReader> reader = codecs::openScan(ScanKind::Tiff, source, codecs::Limits{1 << 20});
  ASSERT_EQ(reader->pageCount(), manyPages);
  for (int i = 0; i < manyPages; ++i) ASSERT_TRUE(readsItsOwnPage(*reader, i)) << "page " << i;
  // And back to the first, as pages written into one file are read again.
  EXPECT_TRUE(readsItsOwnPage(*reader, 0));
  // Checked after the last page and the return to the first, so the cost of going back in the
  // chain is included.
  EXPECT_LE(source.reads, readsPerPage * manyPages);
}

TEST(TiffPages, ManyPagesEachReadInAnOpeningOfItsOwnCostReadsInProportion) {
  // A static object keeps its address for the whole run, so no later object can come to stand at
  // it and share this identity.
  static int thisFile;
  const Bytes bytes = fileOfManyPages();
  // One source serves every opening, so its count runs on over all of them and the limit below
  // covers their sum.
  CountedSource source(bytes, fileOfItsOwn(&thisFile));
  for (int i = 0; i < manyPages; ++i) {
    const std::unique_ptr<codecs::ScanReader> reader =
        codecs::openScan(ScanKind::Tiff, source, codecs::Limits{1 << 20});
    ASSERT_EQ(reader->pageCount(), manyPages);
    // Besides the cost, this checks that what is known from an earlier opening leads to the right
    // page in a later one.
    ASSERT_TRUE(readsItsOwnPage(*reader, i)) << "page " << i;
  }
  EXPECT_LE(source.reads, readsPerPage * manyPages);
}

// A page opened at once is presented to libtiff as the file's first
// directory, in the header it reads: classic and BigTIFF headers, in either
// byte order, each page read in an opening of its own in an order that is
// not the file's.
struct HeaderCase {
  const char* name;
  bool bigEndian;
  bool bigTiff;
};
// Both header sizes in both byte orders, since the place and the width of the first directory's
// offset depend on them.
const HeaderCase headerCases[] = {
    {"Classic", false, false}, {"ClassicBigEndian", true, false}, {"BigTiff", false, true}, {"BigTiffBigEndian", true, true}};

class TiffHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(TiffHeaders, EachPageInAnOpeningOfItsOwnIsThatPage) {
  constexpr int pages = 300;
  const Bytes bytes = fileOfManyPages(pages, GetParam().bigEndian, GetParam().bigTiff);
  // A copy to compare with at the end: presenting another directory as the first must not write
  // into the caller's bytes.
  const Bytes before = bytes;
  CountedSource source(bytes, fileOfItsOwn(&GetParam()));
  for (int k = 0; k < pages; ++k) {
    // 7 and 300 have no common factor, so each page comes up exactly once: 0, 7 and so on to 294,
    // then 1, 8 and onward.
    const int page = k * 7 % pages;
    const std::unique_ptr<codecs::ScanReader> reader = codecs::openScan(ScanKind::Tiff, source, codecs::Limits{1 << 20});
    ASSERT_EQ(reader->pageCount(), pages);
    ASSERT_TRUE(readsItsOwnPage(*reader, page)) << "page " << page;
  }
  // The limit is 40 * 300 = 12,000 reads for all the openings together.
  EXPECT_LE(source.reads, readsPerPage * pages);
  EXPECT_EQ(bytes, before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TiffHeaders, testing::ValuesIn(headerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The directories' offsets of a classic little-endian file, in the chain's order.
std::vector<std::uint32_t> directoryOffsets(const Bytes& tiff) {
  // The low byte comes first, which is why this serves little-endian files only; at32 joins two of
  // these in the same order.
  const auto at16 = [&](std::size_t at) { return std::uint32_t(tiff[at] | tiff[at + 1] << 8); };
  const auto at32 = [&](std::size_t at) { return at16(at) | at16(at + 2) << 16; };
  std::vector<std::uint32_t> offsets;
  // A directory is a 2-byte count, 12 bytes for each entry and then the 4-byte offset of the next
  // one, with 0 at the end. With 10 entries at offset 8 the link stands at 8 + 2 + 120 = 130. The
  // loop ends only at a 0, so it must be given an intact chain.
  for (std::uint32_t next = at32(4); next != 0; next = at32(next + 2 + 12 * at16(next))) offsets.push_back(next);
  return offsets;
}

// A chain of many pages whose last one leads back to an earlier page, to
// itself or past the end is refused on every opening: the first, which
// follows the chain, and each after it.
TEST(TiffPages, ABrokenChainAfterManyPagesIsRefusedOnEveryOpening) {
  constexpr int pages = 200;
  const Bytes intact = fileOfManyPages(pages);
  const std::vector<std::uint32_t> offsets = directoryOffsets(intact);
  // Proves that the walk found every directory before offsets[99] and the last one are used to
  // build the broken files.
  ASSERT_EQ(offsets.size(), std::size_t{pages});
  const std::uint32_t last = offsets.back();
  // Where the last directory keeps its link, found by the same sum as in directoryOffsets. These
  // four bytes are 0 in the intact file and are the only ones changed below.
  const std::size_t next = last + 2 + 12 * (intact[last] | intact[last + 1] << 8);
  // Pages are counted from one in the names, so page 100 is offsets[99].
  const std::pair<const char*, std::uint32_t> ends[] = {
      {"back to page 100", offsets[99]}, {"to itself", last}, {"past the end", std::uint32_t(intact.size() + 1000)}};
  {
    CountedSource source(intact, fileOfItsOwn(&intact));
    // The unchanged file has to open, so that the refusals below can come only from the changed
    // link.
    EXPECT_EQ(codecs::openScan(ScanKind::Tiff, source, codecs::Limits{1 << 20})->pageCount(), pages);
  }
  for (const auto& [name, offset] : ends) {
    SCOPED_TRACE(name);
    Bytes broken = intact;
    // Written low byte first, as the file is little-endian: 0x1234 becomes 34, 12, 00, 00. The
    // size of the file stays the same, so the earlier offsets still hold.
    for (int i = 0; i < 4; ++i) broken[next + i] = offset >> (8 * i) & 0xFF;
    // Each ending has an identity of its own, kept over its three openings, so nothing learnt from
    // the intact file or another ending applies to it.
    CountedSource source(broken, fileOfItsOwn(name));
    // The second and third openings matter as much as the first: a refusal must not leave behind a
    // chain that a later opening accepts.
    for (int opening = 0; opening < 3; ++opening) {
      try {
        const std::unique_ptr<codecs::ScanReader> reader =
            codecs::openScan(ScanKind::Tiff, source, codecs::Limits{1 << 20});
        // Reached only when nothing was thrown, which means the broken chain was accepted. An
        // exception of another type is not caught here and fails the test as well.
        ADD_FAILURE() << "opened, " << reader->pageCount() << " pages";
      } catch (const codecs::EInvalidGraphic& error) {
        // A result of 0 from rfind with position 0 means that the message starts with this text;
        // what follows it is left open.
        EXPECT_EQ(std::string(error.what()).rfind("TIFF image is not valid: ", 0), 0u) << error.what();
      }
    }
  }
}

// Orientation n of Exif and of TIFF: how the stored picture is shown. A
// picture taken upright and stored turned must read upright.
struct OrientationCase {
  int orientation;
  // True for 5 to 8, which exchange rows and columns, so the shown width is the stored height.
  bool swapsSides;
  std::function<std::pair<int, int>(int x, int y, int w, int h)> storedOf;  // shown place -> stored place
};
// The w and h passed in are those of the stored picture. For orientation 6 with 37 by 23 stored,
// the shown picture is 23 by 37, and its top left pixel comes from stored (0, 22), its top right
// one from stored (0, 0).
const OrientationCase orientationCases[] = {
    {1, false, [](int x, int y, int, int) { return std::pair{x, y}; }},
    {2, false, [](int x, int y, int w, int) { return std::pair{w - 1 - x, y}; }},
    {3, false, [](int x, int y, int w, int h) { return std::pair{w - 1 - x, h - 1 - y}; }},
    {4, false, [](int x, int y, int, int h) { return std::pair{x, h - 1 - y}; }},
    {5, true, [](int x, int y, int, int) { return std::pair{y, x}; }},
    {6, true, [](int x, int y, int, int h) { return std::pair{y, h - 1 - x}; }},
    {7, true, [](int x, int y, int w, int h) { return std::pair{w - 1 - y, h - 1 - x}; }},
    {8, true, [](int x, int y, int w, int) { return std::pair{w - 1 - y, x}; }},
};

// A scan stored with an orientation, on each of the readers' paths, and the
// stored picture's pixels it was made of.
struct TurnedSource {
  const char* name;
  ScanKind kind;
  std::function<Bytes(int orientation)> file;
  // Takes a place in the stored picture; the test turns a shown place into a stored one before
  // calling it.
  std::function<PixelWord(int x, int y)> stored;
  int tolerance = 0;
  std::int32_t width = W, height = H;  // as stored
};
// Pages tall enough to be read in several bands of rows when transposed,
// and one wide enough for each band to be copied on several threads.
constexpr std::int32_t tallWidth = 45, tallHeight = 700;
constexpr std::int32_t wideWidth = 2100, wideHeight = 300;
// The pixels are encoded exactly as stored and only the tag says how to turn them, so the reader
// has to do the turning.
Bytes turnedJpeg(std::int32_t width, std::int32_t height, int orientation) {
  return scan_files::withExif(scan_files::jpegFile(scan_files::wordsOf(width, height, smoothPixel), scan_files::JpegKind::Colour),
                              orientation);
}
// Takes the page by value and sets the orientation on its own copy; the samples stay in stored
// order.
Bytes turnedTiff(scan_files::TiffPage page, int orientation) {
  page.orientation = orientation;
  return oneTiff(page);
}
Bytes turnedTallTiffJpeg(int orientation, std::uint32_t rowsPerStrip, bool tiled) {
  scan_files::TiffPage page = scan_files::tiffPage(
      tallWidth, tallHeight, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_JPEG,
      [](auto x, auto y, int c) -> std::uint32_t { return smoothPixel(x, y) >> (8 * c) & 0xFF; }, tiled);
  // Strips of 8 rows cut the 700 rows into 87 full strips and a last one of 4, while tallHeight
  // puts the whole page into one strip.
  page.rowsPerStrip = rowsPerStrip;
  return turnedTiff(page, orientation);
}
// Each source is stored in all eight orientations, so its file is made anew for each one. The
// expected pixels do not depend on the orientation, only on the stored place.
const TurnedSource turnedSources[] = {
    {"Jpeg", ScanKind::Jpeg, [](int orientation) { return turnedJpeg(W, H, orientation); }, smoothPixel, jpegTolerance},
    {"TiffGrey8", ScanKind::Tiff,
     [](int orientation) { return turnedTiff(tiffGrey(8, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW), orientation); },
     [](int x, int y) { return greyWord(greyOf(x, y)); }},
    {"TiffGrey4", ScanKind::Tiff, [](int orientation) { return turnedTiff(tiffGrey(4, PHOTOMETRIC_MINISBLACK), orientation); },
     [](int x, int y) { return greyWord(scaledLevel(levelOf(x, y, 4), 4)); }},
    {"TiffTiledRgb16", ScanKind::Tiff,
     [](int orientation) {
       // Two bytes to each sample in tiles: turning has to move whole pixels while the samples are
       // reduced to 8 bits.
       return turnedTiff(scan_files::tiffPage(W, H, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_NONE,
                                              [](auto x, auto y, int c) { return colourSampleOf(x, y, c, 16); }, true),
                         orientation);
     },
     [](int x, int y) {
       return rgb(rounded16(colourSampleOf(x, y, 0, 16)), rounded16(colourSampleOf(x, y, 1, 16)),
                  rounded16(colourSampleOf(x, y, 2, 16)));
     }},
    {"TallJpeg", ScanKind::Jpeg, [](int orientation) { return turnedJpeg(tallWidth, tallHeight, orientation); }, smoothPixel,
     jpegTolerance, tallWidth, tallHeight},
    {"WideJpeg", ScanKind::Jpeg, [](int orientation) { return turnedJpeg(wideWidth, wideHeight, orientation); }, smoothPixel,
     jpegTolerance, wideWidth, wideHeight},
    {"TallTiffGrey8", ScanKind::Tiff,
     [](int orientation) {
       return turnedTiff(scan_files::tiffPage(tallWidth, tallHeight, 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW,
                                              [](auto x, auto y, int) -> std::uint32_t { return greyOf(x, y); }),
                         orientation);
     },
     [](int x, int y) { return greyWord(greyOf(x, y)); }, 0, tallWidth, tallHeight},
    // libtiff's own conversion.
    {"TiffJpeg", ScanKind::Tiff,
     [](int orientation) {
       return turnedTiff(scan_files::tiffPage(W, H, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_JPEG,
                                              [](auto x, auto y, int c) { return smoothPicture.at(x, y) >> (8 * c) & 0xFF; }),
                         orientation);
     },
     [](int x, int y) { return smoothPicture.at(x, y); }, jpegTolerance},
    // Tall pages through it, transposed in bands of whole strips or rows of
    // tiles: JPEG in strips of 8 rows, in tiles, in one strip, and CMYK (no
    // black: each colour 255 less its ink) in strips of 7 rows.
    {"TallTiffJpeg", ScanKind::Tiff, [](int orientation) { return turnedTallTiffJpeg(orientation, 8, false); }, smoothPixel,
     jpegTolerance, tallWidth, tallHeight},
    {"TallTiffJpegTiled", ScanKind::Tiff, [](int orientation) { return turnedTallTiffJpeg(orientation, 8, true); },
     smoothPixel, jpegTolerance, tallWidth, tallHeight},
    {"TallTiffJpegOneStrip", ScanKind::Tiff,
     [](int orientation) { return turnedTallTiffJpeg(orientation, tallHeight, false); }, smoothPixel, jpegTolerance,
     tallWidth, tallHeight},
    {"TallTiffCmyk", ScanKind::Tiff,
     [](int orientation) {
       scan_files::TiffPage page = scan_files::tiffPage(
           tallWidth, tallHeight, 4, 8, PHOTOMETRIC_SEPARATED, COMPRESSION_LZW, [](auto x, auto y, int c) -> std::uint32_t {
             // Ink is the complement of the colour: 200 is stored as 55 and, with no black, comes
             // back as 255 - 55 = 200. Nothing is lost, which is why this case allows no
             // tolerance.
             return c == 3 ? 0 : 255 - (smoothPixel(x, y) >> (8 * c) & 0xFF);
           });
       // Seven rows divide the height evenly into 100 strips, where the JPEG strips of 8 rows
       // leave a short one at the end.
       page.rowsPerStrip = 7;
       return turnedTiff(page, orientation);
     },
     smoothPixel, 0, tallWidth, tallHeight},
};

class Orientation : public testing::TestWithParam<std::tuple<OrientationCase, TurnedSource>> {};

TEST_P(Orientation, StandsUpright) {
  const auto& [c, source] = GetParam();
  const scan_files::Read read = scan_files::readScan(source.kind, source.file(c.orientation));
  // Reading through at makes an empty result throw, and so fail the test, instead of indexing
  // outside the vector.
  const Words& shown = read.pictures.at(0);
  // Checked before the pixels, because storedOf gives places inside the stored picture only for a
  // shown picture of these sides.
  ASSERT_EQ(shown.width, c.swapsSides ? source.height : source.width);
  ASSERT_EQ(shown.height, c.swapsSides ? source.width : source.height);
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      // Goes from shown to stored, so every shown pixel is checked once and none can be left
      // unfilled.
      const auto [sx, sy] = c.storedOf(x, y, source.width, source.height);
      const PixelWord got = shown.at(x, y), expected = source.stored(sx, sy);
      for (int shift = 0; shift < 24; shift += 8)
        ASSERT_LE(std::abs(int(got >> shift & 0xFF) - int(expected >> shift & 0xFF)), source.tolerance)
            << "shown " << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, Orientation,
                         testing::Combine(testing::ValuesIn(orientationCases), testing::ValuesIn(turnedSources)),
                         [](const auto& info) {
                           // Puts both halves of the parameter into the name, as in
                           // JpegOrientation6, which keeps the names of the combined cases unique.
                           return std::string(std::get<1>(info.param).name) + "Orientation" +
                                  std::to_string(std::get<0>(info.param).orientation);
                         });

// The resolution as each kind of file gives it, or none.
struct ResolutionCase {
  const char* name;
  ScanKind kind;
  std::function<Bytes()> file;
  // No value means that the page must report no resolution at all, not one of zero or a default.
  std::optional<codecs::Resolution> expected;
};

// With no value the file is written without a density. PNG counts pixels to the metre, so 11811 is
// expected as 118.11 to the centimetre, about 300 to the inch.
Bytes pngWithPhys(std::optional<std::uint32_t> perMetre) {
  scan_files::PngLayout layout = png(0, 8, [](auto x, auto y, int) { return greyOf(x, y); });
  layout.pixelsPerMetre = perMetre;
  return scan_files::pngFile(layout);
}
// The one value is expected on both axes. The unit is passed along even when the resolution is
// left out.
Bytes tiffWithResolution(std::optional<float> resolution, int unit) {
  scan_files::TiffPage page = tiffGrey(8, PHOTOMETRIC_MINISBLACK);
  page.resolution = resolution;
  page.resolutionUnit = unit;
  return oneTiff(page);
}
// Its own JFIF density is expected to give no resolution, so any that a case reports has to come
// from what the case adds to it.
Bytes plainJpeg() { return scan_files::jpegFile(colourPicture, scan_files::JpegKind::Colour); }

using codecs::Resolution;
using codecs::ResolutionUnit;
// JFIF's unit 1 is the inch and 2 the centimetre. A density without a unit gives only the shape of
// a pixel, so both the plain JPEG and TIFF's RESUNIT_NONE expect none. Where JFIF and Exif
// disagree, 300 against 72, the JFIF value is the one expected.
const ResolutionCase resolutionCases[] = {
    {"PngPhysPerMetre", ScanKind::Png, [] { return pngWithPhys(11811); }, Resolution{118.11, 118.11, ResolutionUnit::Centimetre}},
    {"PngWithout", ScanKind::Png, [] { return pngWithPhys(std::nullopt); }, std::nullopt},
    {"TiffInch", ScanKind::Tiff, [] { return tiffWithResolution(300, RESUNIT_INCH); }, Resolution{300, 300, ResolutionUnit::Inch}},
    {"TiffCentimetre", ScanKind::Tiff, [] { return tiffWithResolution(118, RESUNIT_CENTIMETER); }, Resolution{118, 118, ResolutionUnit::Centimetre}},
    {"TiffUnitNone", ScanKind::Tiff, [] { return tiffWithResolution(1, RESUNIT_NONE); }, std::nullopt},
    {"TiffWithout", ScanKind::Tiff, [] { return tiffWithResolution(std::nullopt, RESUNIT_INCH); }, std::nullopt},
    {"JpegJfifInch", ScanKind::Jpeg, [] { return scan_files::withJfifDensity(plainJpeg(), 1, 300, 600); }, Resolution{300, 600, ResolutionUnit::Inch}},
    {"JpegJfifCentimetre", ScanKind::Jpeg, [] { return scan_files::withJfifDensity(plainJpeg(), 2, 118, 118); }, Resolution{118, 118, ResolutionUnit::Centimetre}},
    {"JpegJfifAspectOnly", ScanKind::Jpeg, [] { return plainJpeg(); }, std::nullopt},
    {"JpegExif", ScanKind::Jpeg, [] { return scan_files::withExif(plainJpeg(), 1, 200); }, Resolution{200, 200, ResolutionUnit::Inch}},
    {"JpegJfifBeforeExif", ScanKind::Jpeg, [] { return scan_files::withExif(scan_files::withJfifDensity(plainJpeg(), 1, 300, 300), 1, 72); },
     Resolution{300, 300, ResolutionUnit::Inch}},
};

class ScanResolution : public testing::TestWithParam<ResolutionCase> {};

TEST_P(ScanResolution, TravelsWithThePage) {
  const ResolutionCase& c = GetParam();
  // Copied out, because the result of readScan is gone at the end of this statement.
  const std::optional<Resolution> got = scan_files::readScan(c.kind, c.file()).info.at(0).resolution;
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  // Both are known to be absent by now, so there is nothing left to compare.
  if (!got) return;
  EXPECT_EQ(got->unit, c.expected->unit);
  // A small margin, since the value is divided by 100 for PNG and passes through fractions or a
  // float in the others.
  EXPECT_NEAR(got->x, c.expected->x, 1e-3);
  EXPECT_NEAR(got->y, c.expected->y, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ScanResolution, testing::ValuesIn(resolutionCases),
                         [](const testing::TestParamInfo<ResolutionCase>& info) { return std::string(info.param.name); });

TEST(JpegTurned, ResolutionSwapsWithTheSides) {
  // Different densities on the two axes make the exchange visible; with 300 on both, a reader that
  // forgot it would pass.
  const Bytes file = scan_files::withExif(scan_files::withJfifDensity(plainJpeg(), 1, 300, 150), 6);
  const codecs::PageInfo info = scan_files::readScan(ScanKind::Jpeg, file).info.at(0);
  ASSERT_TRUE(info.resolution);
  // Orientation 6 lays the stored rows out as columns, so the density along the stored width, 300,
  // now applies to the height.
  EXPECT_EQ(info.resolution->x, 150);
  EXPECT_EQ(info.resolution->y, 300);
}

// The names are given without a dot. An extension of no known kind gives an empty result rather
// than a default kind.
TEST(ScanKinds, ComeFromTheExtensionInAnyCase) {
  EXPECT_EQ(codecs::scanKindOfExtension("PNG"), ScanKind::Png);
  EXPECT_EQ(codecs::scanKindOfExtension("Tif"), ScanKind::Tiff);
  EXPECT_EQ(codecs::scanKindOfExtension("tiff"), ScanKind::Tiff);
  EXPECT_EQ(codecs::scanKindOfExtension("JPG"), ScanKind::Jpeg);
  EXPECT_EQ(codecs::scanKindOfExtension("jpeg"), ScanKind::Jpeg);
  EXPECT_EQ(codecs::scanKindOfExtension("bmp"), std::nullopt);
  EXPECT_EQ(codecs::scanKindOfExtension(""), std::nullopt);
}

}  // namespace
