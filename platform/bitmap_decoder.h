#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>

namespace platform {

// Reads a BMP file by the codecs (codecs/bmp_reader.h). Returns Format_RGBX8888. Throws EInvalidGraphic
// ("Bitmap image is not valid"), EReadError ("Stream read error") for a file
// shorter than its headers say, EOutOfResources for a picture too large.
QImage decodeBitmap(QIODevice& file);

// The width and height a BMP file's headers give, checked as decodeBitmap
// checks them (and throwing as it does), without reading any pixel.
QSize bitmapSizeOf(QIODevice& file);

}  // namespace platform
