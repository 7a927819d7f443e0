#pragma once

#include <QImage>

#include "tests/oracle/form.h"

namespace oracle {

// A QImage's pixels as a bitmap of 0x00BBGGRR colours, and back (RGB32).
Picture pictureOf(const QImage& image);
QImage imageOf(const Picture& picture);

}  // namespace oracle
