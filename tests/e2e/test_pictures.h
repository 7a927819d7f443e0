// Pictures the end-to-end runs open, made here so that no file is needed.
#pragma once

#include <QImage>

namespace e2e {

// 194 x 230: the red byte climbs from left to right with a ripple, so that
// the cells on the left hold few pixels at a middle level and are binarized
// again at level 2; green and blue run their own ways and must not matter.
// 194 and 230 are not multiples of 9, so the region has a remainder strip.
QImage rampPicture();

// A page of dark text-like strokes under light that fades towards one corner,
// for the picture of the window that users see.
QImage scanPicture();

}  // namespace e2e
