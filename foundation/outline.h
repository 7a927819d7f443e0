#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/span.h"
#include "foundation/surface.h"

namespace foundation {

// The sides of the 1-pixel outline that GDI's Rectangle(left, top, right,
// bottom) draws with a clear brush: right and bottom are exclusive, so the
// columns left and right - 1 and the rows top and bottom - 1. None for a
// rectangle with no inside.
std::vector<Area> outlineSides(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

// Every pixel of the areas' parts inside the surface := word.
void fillAreas(Surface surface, std::span<const Area> areas, PixelWord word);

// Areas of a picture to be filled when its pixels are next reached, in turn:
// for a picture that shares its pixels with another, an outline then costs
// no copy of the whole picture.
struct PendingFills {
  struct Fill {
    Area area;
    PixelWord word;
  };
  std::vector<Fill> fills;

  bool empty() const { return fills.empty(); }
  void add(std::span<const Area> areas, PixelWord word) {
    for (const Area& area : areas) fills.push_back({area, word});
  }
  void writeTo(Surface surface) const {
    for (const Fill& fill : fills) fillAreas(surface, {&fill.area, 1}, fill.word);
  }
};

}  // namespace foundation
