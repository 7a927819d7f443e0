#pragma once

#include <spng.h>

#include <memory>
#include <vector>

namespace codecs {

// libspng's encoder into memory, as both PNG writers use it: a context that
// encodes to a buffer, its errors thrown as EWriteError, and the file taken
// from it once the image is finalized.
class PngEncoder {
 public:
  PngEncoder();  // throws std::bad_alloc when libspng cannot make a context
  spng_ctx* get() const { return context_.get(); }
  // The encoded file; throws EWriteError when libspng has none to give.
  std::vector<unsigned char> file() const;

 private:
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context_;
};

// Throws EWriteError with libspng's reason unless `error` is none (or the
// end of the image, which libspng reports as one).
void checkPngWrite(int error);

}  // namespace codecs
