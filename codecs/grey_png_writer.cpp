#include "codecs/grey_png_writer.h"

#include <spng.h>
#include <zlib.h>

#include "codecs/errors.h"
#include "codecs/png_encoder.h"

namespace codecs {

std::vector<unsigned char> writeGreyPng(const std::vector<std::uint8_t>& pixels, std::int32_t width,
                                        std::int32_t height) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    throw EWriteError("PNG image cannot be written: no pixels");
  const PngEncoder encoder;
  spng_ctx* png = encoder.get();
  // Small pictures written often: the Sub filter and run-length deflate make
  // files about as small as the defaults in a fifth of the time.
  checkPngWrite(spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, 1));
  checkPngWrite(spng_set_option(png, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE));
  checkPngWrite(spng_set_option(png, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB));
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(width);
  header.height = static_cast<std::uint32_t>(height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
  checkPngWrite(spng_set_ihdr(png, &header));
  checkPngWrite(spng_encode_image(png, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
  return encoder.file();
}

}  // namespace codecs
