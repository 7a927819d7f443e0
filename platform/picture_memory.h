#pragma once

#include <QImage>

namespace platform {

// A fresh image of undefined content for pixels to be written into, in
// pooled picture memory (codecs::PictureMemory) that goes back to the pool
// with the image's last copy. Throws EOutOfResources when it cannot be had.
QImage allocateImage(qint64 width, qint64 height, QImage::Format format);
// The same in the pictures' pixel format, RGBX8888.
QImage allocatePicture(qint64 width, qint64 height);

}  // namespace platform
