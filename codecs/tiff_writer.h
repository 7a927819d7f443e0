#pragma once

#include <optional>
#include <vector>

#include "codecs/ink.h"
#include "codecs/scan_reader.h"
#include "codecs/tiff_io.h"

namespace codecs {

// Work pictures as the pages of a 1-bit TIFF file, CCITT Group 4 compressed,
// min-is-white (a set bit is ink), each page with its resolution when it has
// one. Throws EWriteError when libtiff fails.
class G4TiffWriter {
 public:
  G4TiffWriter();
  // Each row goes to `seen`, if given, as it is packed.
  void addPage(const foundation::ConstSurface& picture, const InkRule& rule,
               const std::optional<Resolution>& resolution, const PackedRowSeen& seen = {});
  // The file's bytes; the writer takes no page after it.
  std::vector<unsigned char> finish();

 private:
  std::vector<unsigned char> bytes_;
  tiff_io::Channel channel_;
  tiff_io::Handle tiff_;
};

}  // namespace codecs
