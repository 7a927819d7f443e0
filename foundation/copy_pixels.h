#pragma once

#include <cstdint>
#include <functional>

#include "foundation/span.h"
#include "foundation/surface.h"

namespace foundation {

// Copies the pixels that both surfaces have (their common top-left part), in
// row bands on several threads for a large picture. The surfaces must not
// overlap in memory. `copied`, if given, is handed each source row just
// copied, while it is still in the cache: from the copying threads, each row
// once, in no set order.
using RowCopied = std::function<void(std::int32_t y, const PixelWord* row)>;
void copyPixels(ConstSurface from, Surface to, const RowCopied& copied = {});

// The same for the part of `area` that both surfaces hold.
void copyPixels(ConstSurface from, Surface to, Area area, const RowCopied& copied = {});

}  // namespace foundation
