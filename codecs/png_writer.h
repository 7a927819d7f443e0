#pragma once

#include <optional>
#include <vector>

#include "codecs/ink.h"
#include "codecs/scan_reader.h"

namespace codecs {

// A work picture as a 1-bit grey PNG file (black ink on white paper by
// `rule`), with a pHYs chunk in pixels per metre when there is a resolution.
// Each row goes to `seen`, if given, as it is packed. Throws EWriteError when
// libspng fails.
std::vector<unsigned char> writeBilevelPng(const foundation::ConstSurface& picture, const InkRule& rule,
                                           const std::optional<Resolution>& resolution,
                                           const PackedRowSeen& seen = {});

}  // namespace codecs
