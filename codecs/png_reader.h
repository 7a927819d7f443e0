#pragma once

#include <memory>

#include "codecs/scan_reader.h"

namespace codecs {

// A PNG file: one page of any colour type and bit depth, interlaced or not;
// the resolution from pHYs when its unit is the metre.
std::unique_ptr<ScanReader> openPng(ByteSource& file, const Limits& limits);

}  // namespace codecs
