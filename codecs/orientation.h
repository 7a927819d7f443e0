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

// Fills `band`, whose rows are the stored picture's rows from `firstRow` on,
// with their pixels; the bands come in order, top to bottom.
using BandDecoder = std::function<void(const foundation::Surface& band, std::int32_t firstRow)>;

// Decodes a picture stored `storedWidth` x `storedHeight` and shows it
// upright in `shown`, which has the turned size. Without a transpose the
// decoder fills `shown` at once as one band, turned in place afterwards; with
// one it fills bands of `bandRows` rows (the last may be shorter) in a buffer
// of their own, each copied into its columns of `shown` before the next.
void decodeTurned(const foundation::Surface& shown, const Turn& turn, std::int32_t storedWidth,
                  std::int32_t storedHeight, std::int32_t bandRows, const BandDecoder& decodeRows);

}  // namespace codecs
