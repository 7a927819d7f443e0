#pragma once

#include <cstdint>
#include <functional>

#include "codecs/scan_reader.h"
#include "foundation/surface.h"

// The Orientation of TIFF and of Exif (1 to 8, 1 upright): how a picture's
// stored rows are to be shown.
namespace codecs {

// An orientation as steps on the stored picture: transposed first (rows
// become columns), then mirrored left to right and / or top to bottom.
struct Turn {
  bool transpose = false;
  bool mirrorRows = false;
  bool flipRows = false;
};

// The steps of orientation 1 to 8; any other value is taken as 1.
Turn turnOf(int orientation);

// The page as shown: a transpose swaps its sides and its resolution's axes.
PageInfo shownPage(PageInfo stored, const Turn& turn);

// Decodes a picture stored `storedWidth` x `storedHeight` and shows it
// upright in `shown` (of the turned size, rows `width` words apart when
// transposed): `decodeStored` fills a picture of the stored size. Without a
// transpose that picture is `shown` itself, turned in place afterwards; a
// transpose decodes into a picture of its own, copied over in blocks.
void decodeTurned(const foundation::Surface& shown, const Turn& turn, std::int32_t storedWidth,
                  std::int32_t storedHeight, const std::function<void(const foundation::Surface&)>& decodeStored);

}  // namespace codecs
