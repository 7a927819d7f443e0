#pragma once

#include <memory>

#include "codecs/bmp_layout.h"
#include "codecs/byte_source.h"
#include "codecs/scan_reader.h"
#include "foundation/surface.h"

// The pixels of BMP files, read where the format leaves a choice as the
// window has always read them. No Qt.
namespace codecs {

// Checks what can be checked of a file's pixel data before its picture is
// allocated, so that a small broken file never costs the memory its header
// claims: the run-length codes walked whole, and the headers that rows of
// colour indices or bit masks take. Throws EInvalidGraphic
// (messages::bitmapNotValid), EReadError for data cut short, EOutOfResources.
void checkBitmapData(ByteSource& file, const BitmapLayout& layout);

// Every pixel of the file whose checked headers and data gave `layout`, into
// `picture` of layout.width x layout.height, in row bands on several
// threads. Run-length codes that skip pixels leave them in the first colour
// of the table; indices beyond the table are black (white for index 1 of a
// 1-bit table of one colour); a bit-masked colour is its bits as a number
// times 256 / (their largest + 1), so 8 x a 5-bit value, and 0 for a mask of
// more than eight bits. Throws EReadError when a read
// fails. `file` is read from several threads at once when it can be.
void decodeBitmap(ByteSource& file, const BitmapLayout& layout, const foundation::Surface& picture);

// A BMP file as a scan of one page with the resolution of its info header,
// for a caller that reads every kind through one interface. Its headers and
// data are checked as they open, with the errors above.
std::unique_ptr<ScanReader> openBitmap(ByteSource& file);

}  // namespace codecs
