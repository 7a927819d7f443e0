/*
 * Encodes to memory with libspng: the constructor sets the buffer option before callers give the
 * context a header or rows, and libspng's error codes become exceptions.
 */
#include "codecs/png_encoder.h"

#include <cstdlib>
#include <new>
#include <string>

#include "codecs/errors.h"

namespace codecs {

PngEncoder::PngEncoder() : context_(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free) {
  if (!context_) throw std::bad_alloc();
  checkPngWrite(spng_set_option(context_.get(), SPNG_ENCODE_TO_BUFFER, 1));
}

std::vector<unsigned char> PngEncoder::file() const {
  std::size_t length = 0;
  int error = 0;
  // The caller owns the malloc'd buffer from here, so it is freed even when the check or the copy
  // throws.
  std::unique_ptr<unsigned char, void (*)(void*)> encoded(
      static_cast<unsigned char*>(spng_get_png_buffer(context_.get(), &length, &error)), std::free);
  checkPngWrite(error);
  if (!encoded) throw EWriteError("PNG image cannot be written");
  return {encoded.get(), encoded.get() + length};
}

void checkPngWrite(int error) {
  if (error != 0 && error != SPNG_EOI)
    throw EWriteError(std::string("PNG image cannot be written: ") + spng_strerror(error));
}

}  // namespace codecs
