#pragma once

#include <QByteArray>
#include <QImage>

namespace platform::metafile {

// Draws SVG text over the whole of `image` (Format_RGB32) on white. Returns
// false, with the image left as it may be, when the text is not SVG or holds
// numbers that Qt's rasterizer cannot draw in bounded time.
//
// Qt's SVG drawing is not hardened against hostile text: this runs in the
// metafile worker process, never inside the program.
bool drawSvg(const QByteArray& svg, QImage& image);

}  // namespace platform::metafile
