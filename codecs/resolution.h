#pragma once

#include <optional>

namespace codecs {

// Pixels per unit of length, as a file gives them.
enum class ResolutionUnit { Inch, Centimetre };
struct Resolution {
  double x = 0;
  double y = 0;
  ResolutionUnit unit = ResolutionUnit::Inch;

  double pixelsPerMetreX() const { return x * unitsPerMetre(); }
  double pixelsPerMetreY() const { return y * unitsPerMetre(); }
  bool operator==(const Resolution&) const = default;

 private:
  double unitsPerMetre() const { return unit == ResolutionUnit::Inch ? 100 / 2.54 : 100; }
};

// A resolution of pixels per metre, as BMP and PNG files keep it; none when
// either is not positive.
std::optional<Resolution> resolutionFromPixelsPerMetre(double x, double y);

}  // namespace codecs
