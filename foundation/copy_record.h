#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/span.h"

namespace foundation {

// What is known of a picture kept as a copy of another, so that refreshing
// the copy can rewrite only what differs. Pictures are told apart by their
// generations, counters that change with every change of content: equal
// generations mean equal pixels.
class CopyRecord {
 public:
  // The copy has just been made whole; the two generations are those now.
  void copiedWhole(std::uint64_t original, std::uint64_t copy);
  // `areas` have just been written on the copy alone, taking it from
  // generation `before` to `after`.
  void wroteOnCopy(std::uint64_t before, std::uint64_t after, std::span<const Area> areas);
  // `area` of the copy is being written with the pixels the original gets
  // there, taking the copy from generation `before` to `after`: a refresh
  // for a change of the original inside `area` need not copy it again.
  void mirroring(std::uint64_t before, std::uint64_t after, Area area);
  // Nothing is known any more.
  void forget() { known_ = false; }

  // What to copy again to make the copy equal the original, whose generation
  // was `originalBefore` before it changed inside `changed` alone, while the
  // copy has generation `copyNow`: `changed` (unless it was mirrored) and the
  // areas written on the copy. Nothing when that is not known; then the whole
  // picture must be copied.
  std::optional<std::vector<Area>> areasToRefresh(std::uint64_t originalBefore, std::uint64_t copyNow,
                                                  Area changed) const;

 private:
  bool known_ = false;
  std::uint64_t original_ = 0;
  std::uint64_t copy_ = 0;
  std::vector<Area> written_;
  std::optional<Area> mirrored_;
};

}  // namespace foundation
