#pragma once

#include "foundation/span.h"
#include "foundation/surface.h"

namespace foundation {

// Copies the pixels that both surfaces have (their common top-left part), in
// row bands on several threads for a large picture. The surfaces must not
// overlap in memory.
void copyPixels(ConstSurface from, Surface to);

// The same for the part of `area` that both surfaces hold.
void copyPixels(ConstSurface from, Surface to, Area area);

}  // namespace foundation
