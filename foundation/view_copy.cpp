#include "foundation/view_copy.h"

#include <vector>

#include "foundation/outline.h"

namespace foundation {

void ViewCopy::beforeWorkIsWritten() {
  // The command ends by copying the work picture to the view: what the view
  // held until then is seen by nobody.
  if (pictures_.viewSharesWorkBitmap()) pictures_.emptyView();
}

void ViewCopy::copy() {
  pictures_.shareWorkWithView();
  pictures_.viewShown();
}

void ViewCopy::frame(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, PixelWord word) {
  const std::vector<Area> sides = outlineSides(left, top, right, bottom);
  if (!pictures_.fillViewLater(sides, word)) fillAreas(pictures_.viewCanvas(), sides, word);
}

}  // namespace foundation
