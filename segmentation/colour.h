#pragma once

#include <cstdint>

#include "foundation/surface.h"

namespace segmentation {

// v mod 256 with the sign of v: the red byte of a pixel's colour, -1 for the
// invalid colour.
constexpr std::int32_t intensity(foundation::Colour v) { return v % 256; }

// The grey whose three components are all g; the product wraps at 32 bits.
constexpr foundation::Colour grey(std::int32_t g) {
  return static_cast<foundation::Colour>(static_cast<std::uint32_t>(g) * 65793u);
}

constexpr foundation::Colour backgroundColour(foundation::Colour object) { return object == 255 ? 0 : 255; }

inline constexpr foundation::Colour frameColour = 0x000000FF;  // pure red

}  // namespace segmentation
