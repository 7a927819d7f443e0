#pragma once

#include <QIODevice>
#include <QImage>

namespace platform {

// Reads an ICO file; returns the icon's image as drawn (with alpha). Throws
// EInvalidGraphic ("Icon image is not valid"), EReadError, EOutOfResources.
QImage decodeIcon(QIODevice& file);

}  // namespace platform
