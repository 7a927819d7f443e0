#pragma once

#include "foundation/surface.h"

namespace foundation {

// Copies the pixels that both surfaces have (their common top-left part), in
// row bands on several threads for a large picture. The surfaces must not
// overlap in memory.
void copyPixels(ConstSurface from, Surface to);

}  // namespace foundation
