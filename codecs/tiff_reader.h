#pragma once

#include <memory>

#include "codecs/scan_reader.h"

namespace codecs {

// A TIFF file: every page (directory) that libtiff reads as colour, in strips
// or tiles, with any compression it knows; the resolution from XResolution,
// YResolution and ResolutionUnit.
std::unique_ptr<ScanReader> openTiff(ByteSource& file, const Limits& limits);

}  // namespace codecs
