/*
 * Encodes a picture as a 1-bit greyscale PNG in memory. The header and any pHYs chunk are set
 * first, then progressive encoding starts, and packRows passes each packed row to libspng before
 * the caller's callback sees it. The file's bytes are taken after the last row.
 */
#include "codecs/png_writer.h"

#include <spng.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "codecs/errors.h"
#include "codecs/png_encoder.h"

namespace codecs {
namespace {

// pHYs holds whole pixels per metre up to 2^31 - 1: a resolution beyond
// that (some 54 million dots per inch) is refused rather than wrapped.
std::uint32_t pixelsPerMetre(double value) {
  constexpr double largest = 2147483647;
  const double rounded = std::round(value);
  // The negated comparison also refuses NaN, which the cast below could not convert.
  if (!(rounded <= largest)) {
    // The largest doubles print over 300 digits; snprintf cuts the text to fit.
    char text[160];
    std::snprintf(text, sizeof text,
                  "PNG image cannot be written: its resolution of %.0f pixels per metre is beyond PNG's %.0f", rounded,
                  largest);
    throw EWriteError(text);
  }
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace

std::vector<unsigned char> writeBilevelPng(const foundation::ConstSurface& picture, const InkRule& rule,
                                           const std::optional<Resolution>& resolution,
                                           const PackedRowSeen& seen) {
  const PngEncoder encoder;
  spng_ctx* png = encoder.get();
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(picture.width);
  header.height = static_cast<std::uint32_t>(picture.height);
  header.bit_depth = 1;
  header.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
  checkPngWrite(spng_set_ihdr(png, &header));
  if (resolution) {
    // Snapping keeps a file's value stable: 11811 pixels per metre is 299.9994 dots per inch,
    // snapped to 300, which gives 11811.02 and rounds to 11811 again.
    const Resolution written = resolutionToWrite(*resolution);
    spng_phys phys{};
    phys.ppu_x = pixelsPerMetre(written.pixelsPerMetreX());
    phys.ppu_y = pixelsPerMetre(written.pixelsPerMetreY());
    phys.unit_specifier = 1;  // the metre
    checkPngWrite(spng_set_phys(png, &phys));
  }
  // No pixels are given yet, as progressive mode takes them by row below; the finalize flag has
  // libspng end the file after the last one.
  checkPngWrite(spng_encode_image(png, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
  const auto rowBytes = static_cast<std::size_t>(packedRowBytes(picture.width));
  // Grey 1 is white.
  packRows(picture, rule, /*inkIsOne=*/false, [&](std::int32_t y, const unsigned char* bits, bool inkIsOne) {
    checkPngWrite(spng_encode_row(png, bits, rowBytes));
    if (seen) seen(y, bits, inkIsOne);
  });
  return encoder.file();
}

}  // namespace codecs
