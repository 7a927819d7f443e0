#pragma once

#include <memory>

#include "codecs/scan_reader.h"

namespace codecs {

// A JPEG file, baseline or progressive, grey or colour (not CMYK), turned
// upright by its Exif orientation; the resolution from the JFIF header, or
// else from Exif.
std::unique_ptr<ScanReader> openJpeg(ByteSource& file, const Limits& limits);

}  // namespace codecs
