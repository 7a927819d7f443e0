/*
 * Keeps the view equal to the work picture while copying as little as it can. CopyRecord remembers
 * the generations of both at the last copy and the areas written on the view since; ViewCopy
 * updates it around each copy, mirror and frame. When a generation is not the expected one,
 * something changed unrecorded and the whole picture is copied.
 */
#include "foundation/copy_record.h"

#include <utility>

#include "foundation/copy_pixels.h"
#include "foundation/outline.h"

namespace foundation {

void CopyRecord::copiedWhole(std::uint64_t original, std::uint64_t copy) {
  known_ = true;
  original_ = original;
  copy_ = copy;
  written_.clear();
  mirrored_.reset();
}

void CopyRecord::wroteOnCopy(std::uint64_t before, std::uint64_t after, std::span<const Area> areas) {
  // A different generation means the copy was changed without being recorded here, so the list of
  // written areas would be incomplete.
  if (!known_ || before != copy_) {
    forget();
    return;
  }
  copy_ = after;
  written_.insert(written_.end(), areas.begin(), areas.end());
}

void CopyRecord::mirroring(std::uint64_t before, std::uint64_t after, Area area) {
  if (!known_ || before != copy_) {
    forget();
    return;
  }
  copy_ = after;
  mirrored_ = area;
}

std::optional<std::vector<Area>> CopyRecord::areasToRefresh(std::uint64_t originalBefore, std::uint64_t copyNow,
                                                            Area changed) const {
  if (!known_ || originalBefore != original_ || copyNow != copy_) return std::nullopt;
  std::vector<Area> areas = written_;
  // Only an identical area is spared, and having no mirror counts as different.
  if (mirrored_ != changed) areas.push_back(changed);
  return areas;
}

std::optional<std::uint64_t> ViewCopy::beginCommand() {
  // Commands nest: if the outer one began at 5 and the work picture is now at 6, this stores 6 and
  // returns 5, which endCommand puts back.
  return std::exchange(state_.commandStart, pictures_.workGeneration());
}

void ViewCopy::copyWhole() {
  pictures_.copyWholeToView();
  state_.record.copiedWhole(pictures_.workGeneration(), pictures_.viewGeneration());
}

void ViewCopy::copy() {
  if (state_.mirrored) {
    // The mirror already holds the new pixels, so recording the generations is enough. The flag
    // serves one copy only.
    state_.mirrored = false;
    state_.record.copiedWhole(pictures_.workGeneration(), pictures_.viewGeneration());
  } else {
    copyWhole();
  }
  pictures_.viewShown();
}

std::optional<std::vector<Area>> ViewCopy::areasToRefresh(Area changed) const {
  if (!state_.commandStart || !pictures_.viewIsOwnBitmapLikeWork()) return std::nullopt;
  return state_.record.areasToRefresh(*state_.commandStart, pictures_.viewGeneration(), changed);
}

void ViewCopy::copy(Area changed) {
  state_.mirrored = false;
  // Asked before viewBitmap(), which bumps the view's generation and would make the record look
  // out of date.
  const std::optional<std::vector<Area>> areas = areasToRefresh(changed);
  if (!areas) {
    copyWhole();
  } else {
    const Surface view = pictures_.viewBitmap();
    for (const Area& area : *areas) copyPixels(pictures_.workBitmap(), view, area);
    state_.record.copiedWhole(pictures_.workGeneration(), pictures_.viewGeneration());
  }
  pictures_.viewShown();
}

Surface ViewCopy::mirror() {
  const Surface pixels = pictures_.makeViewLikeWork();
  state_.mirrored = pixels.bits != nullptr;
  return pixels;
}

Surface ViewCopy::mirror(Area changed) {
  if (!areasToRefresh(changed)) return {};
  // Read before viewBitmap() bumps it, so that the record can follow the step from old to new
  // generation and copy(changed) can skip this area.
  const std::uint64_t before = pictures_.viewGeneration();
  const Surface pixels = pictures_.viewBitmap();
  state_.record.mirroring(before, pictures_.viewGeneration(), changed);
  return pixels;
}

void ViewCopy::frame(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, PixelWord word) {
  bool wasBitmap = false;
  const std::uint64_t before = pictures_.viewGeneration();
  const Surface pixels = pictures_.viewCanvas(wasBitmap);
  const std::vector<Area> sides = outlineSides(left, top, right, bottom);
  fillAreas(pixels, sides, word);
  // What now differs from the work picture the view was copied from.
  if (wasBitmap) {
    state_.record.wroteOnCopy(before, pictures_.viewGeneration(), sides);
  } else {
    // The view was empty and is now a white bitmap, no copy of the work picture, so the next
    // refresh must be whole.
    state_.record.forget();
  }
}

}  // namespace foundation
