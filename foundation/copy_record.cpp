#include "foundation/copy_record.h"

namespace foundation {

void CopyRecord::copiedWhole(std::uint64_t original, std::uint64_t copy) {
  known_ = true;
  original_ = original;
  copy_ = copy;
  written_.clear();
  mirrored_.reset();
}

void CopyRecord::wroteOnCopy(std::uint64_t before, std::uint64_t after, std::span<const Area> areas) {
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
  if (mirrored_ != changed) areas.push_back(changed);
  return areas;
}

}  // namespace foundation
