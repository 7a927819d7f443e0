#pragma once

#include <QIODevice>
#include <QImage>

namespace platform {

// Largest picture the loaders will hold, in pixels; larger ones are refused
// with messages::pictureTooLarge (EOutOfResources).
qint64 maxPicturePixels();
// Throws EOutOfResources with messages::pictureTooLarge.
[[noreturn]] void refuseTooLarge(qint64 width, qint64 height);
// Refuses a picture of more than maxPicturePixels() pixels, or with a side
// beyond what a picture can have.
void ensureHoldable(qint64 width, qint64 height);

// Reads a BMP file. Returns Format_RGBX8888. Throws EInvalidGraphic
// ("Bitmap image is not valid"), EReadError ("Stream read error") for a file
// shorter than its headers say, EOutOfResources for a picture too large.
QImage decodeBitmap(QIODevice& file);

// The width and height a BMP file's headers give, checked as decodeBitmap
// checks them (and throwing as it does), without reading any pixel.
QSize bitmapSizeOf(QIODevice& file);

// Reads an ICO file; returns the icon's image as drawn (with alpha). Throws
// EInvalidGraphic ("Icon image is not valid"), EReadError, EOutOfResources.
QImage decodeIcon(QIODevice& file);

}  // namespace platform
