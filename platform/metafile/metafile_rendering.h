#pragma once

#include <cstdint>
#include <span>

#include <QImage>

namespace platform::metafile {

// The metafile worker's whole job: converts an EMF or a WMF file to SVG and
// draws that over `image` (Format_RGB32, the metafile's size) on white.
// Returns false when the file is refused or a library fails. Makes the
// offscreen GUI application that text needs when there is none yet.
bool renderMetafile(std::span<const std::uint8_t> bytes, QImage& image);

}  // namespace platform::metafile
