#pragma once

#include <QImage>

namespace platform {

// A fresh image for pixels to be written into, asking for huge pages where
// the system gives them: filling fresh memory costs mostly its page faults,
// one per 4 KiB page otherwise. Throws EOutOfResources when it cannot be had.
QImage allocateImage(qint64 width, qint64 height, QImage::Format format);
// The same in the pictures' pixel format, RGBX8888.
QImage allocatePicture(qint64 width, qint64 height);

}  // namespace platform
