#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "segmentation/colour.h"
#include "tests/support/memory_form.h"

namespace segmentation::testing {

inline constexpr foundation::Colour black = grey(0);
inline constexpr foundation::Colour white = grey(255);
inline constexpr foundation::Colour marker = 0x00123456;  // never written by a binarization

inline MemoryPicture paint(std::int32_t width, std::int32_t height,
                           const std::function<foundation::Colour(std::int32_t x, std::int32_t y)>& colourAt) {
  MemoryPicture picture = MemoryPicture::bitmap(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) picture.setPixel(x, y, colourAt(x, y));
  }
  return picture;
}

// Reproducible noise: every colour byte varies, so green and blue must not matter.
inline MemoryPicture noise(std::int32_t width, std::int32_t height, std::uint32_t seed) {
  return paint(width, height, [seed](std::int32_t x, std::int32_t y) {
    std::uint32_t v = seed ^ (static_cast<std::uint32_t>(x) * 73856093u) ^ (static_cast<std::uint32_t>(y) * 19349663u);
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return static_cast<foundation::Colour>(v & 0x00FFFFFFu);
  });
}

// Red r with green and blue set apart from it.
constexpr foundation::Colour withRed(std::int32_t red) { return 0x00A05000 | red; }

inline std::string describe(const MemoryPicture& picture, std::int64_t x, std::int64_t y) {
  return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") = " + std::to_string(picture.pixel(x, y));
}

}  // namespace segmentation::testing
