#pragma once

#include <cstddef>
#include <cstdint>

namespace foundation {

// A colour as the pictures hold it: 0x00BBGGRR, red in the low byte. -1 is the
// invalid colour, read outside a picture.
using Colour = std::int32_t;
inline constexpr Colour invalidColour = -1;

// One pixel as stored in memory: the colour in the low 24 bits and 0xFF in the
// top byte (bytes R, G, B, 0xFF in memory order, which is Qt's RGBX8888).
using PixelWord = std::uint32_t;
inline constexpr PixelWord opaqueBits = 0xFF000000u;

constexpr Colour colourOf(PixelWord word) { return static_cast<Colour>(word & 0x00FFFFFFu); }
constexpr PixelWord wordOf(Colour colour) { return (static_cast<PixelWord>(colour) & 0x00FFFFFFu) | opaqueBits; }

// The pixels of a bitmap: rows of contiguous words, `stride` words apart.
// A view only; the picture that owns the memory outlives it.
struct Surface {
  PixelWord* bits = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::ptrdiff_t stride = 0;

  PixelWord* row(std::int32_t y) const { return bits + y * stride; }
  bool contains(std::int64_t x, std::int64_t y) const {
    return x >= 0 && y >= 0 && x < width && y < height;
  }
};

struct ConstSurface {
  const PixelWord* bits = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::ptrdiff_t stride = 0;

  ConstSurface() = default;
  ConstSurface(const PixelWord* b, std::int32_t w, std::int32_t h, std::ptrdiff_t s)
      : bits(b), width(w), height(h), stride(s) {}
  ConstSurface(const Surface& s) : bits(s.bits), width(s.width), height(s.height), stride(s.stride) {}

  const PixelWord* row(std::int32_t y) const { return bits + y * stride; }
  bool contains(std::int64_t x, std::int64_t y) const {
    return x >= 0 && y >= 0 && x < width && y < height;
  }
};

}  // namespace foundation
