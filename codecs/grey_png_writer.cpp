#include "codecs/grey_png_writer.h"

#include <spng.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "codecs/errors.h"

namespace codecs {
namespace {

void check(int error) {
  if (error != 0 && error != SPNG_EOI)
    throw EWriteError(std::string("PNG image cannot be written: ") + spng_strerror(error));
}

}  // namespace

std::vector<unsigned char> writeGreyPng(const std::vector<std::uint8_t>& pixels, std::int32_t width,
                                        std::int32_t height) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    throw EWriteError("PNG image cannot be written: no pixels");
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!context) throw std::bad_alloc();
  spng_ctx* png = context.get();
  check(spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1));
  // Small pictures written often: the Sub filter and run-length deflate make
  // files about as small as the defaults in a fifth of the time.
  check(spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, 1));
  check(spng_set_option(png, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE));
  check(spng_set_option(png, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB));
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(width);
  header.height = static_cast<std::uint32_t>(height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
  check(spng_set_ihdr(png, &header));
  check(spng_encode_image(png, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
  std::size_t length = 0;
  int error = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> encoded(
      static_cast<unsigned char*>(spng_get_png_buffer(png, &length, &error)), std::free);
  check(error);
  if (!encoded) throw EWriteError("PNG image cannot be written");
  return {encoded.get(), encoded.get() + length};
}

}  // namespace codecs
