// Arbitrary bytes through a scan reader, as the loader takes a file: every
// page's header, then its pixels. Built three times: fuzz_png, fuzz_tiff and
// fuzz_jpeg (FUZZ_KIND a codecs::ScanKind).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/errors.h"
#include "codecs/memory_source.h"
#include "codecs/scan_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  codecs::MemorySource file(data, size);
  // Small pictures only: a few bytes may rightly describe a huge one.
  const codecs::Limits limits{.maxPixels = std::int64_t{1} << 22, .maxFileBytes = std::int64_t{1} << 24};
  try {
    const auto reader = codecs::openScan(static_cast<codecs::ScanKind>(FUZZ_KIND), file, limits);
    if (reader->pageCount() < 1) std::abort();  // a scan has a page
    for (int page = 0; page < reader->pageCount() && page < 4; ++page) {
      const codecs::PageInfo info = reader->page(page);
      if (info.width <= 0 || info.height <= 0) std::abort();
      std::vector<foundation::PixelWord> pixels(static_cast<std::size_t>(info.width) * info.height);
      reader->decode(page, {pixels.data(), info.width, info.height, info.width});
    }
  } catch (const codecs::Exception&) {
  }
  return 0;
}
