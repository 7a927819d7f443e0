#pragma once

#include "segmentation/surface.h"

namespace segmentation {

// Copies the pixels that both surfaces have (their common top-left part), in
// row bands on several threads for a large picture. The surfaces must not
// overlap in memory.
void copyPixels(ConstSurface from, Surface to);

}  // namespace segmentation
