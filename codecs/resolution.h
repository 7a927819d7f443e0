#pragma once

#include <optional>

namespace codecs {

// Pixels per unit of length, as a file gives them.
enum class ResolutionUnit { Inch, Centimetre };
struct Resolution {
  double x = 0;
  double y = 0;
  ResolutionUnit unit = ResolutionUnit::Inch;

  double dotsPerInchX() const { return x * unitsPerInch(); }
  double dotsPerInchY() const { return y * unitsPerInch(); }
  double pixelsPerMetreX() const { return x * unitsPerMetre(); }
  double pixelsPerMetreY() const { return y * unitsPerMetre(); }
  bool operator==(const Resolution&) const = default;

 private:
  double unitsPerMetre() const { return unit == ResolutionUnit::Inch ? 100 / 2.54 : 100; }
  double unitsPerInch() const { return unit == ResolutionUnit::Inch ? 1 : 2.54; }
};

// A resolution of pixels per metre, as BMP and PNG files keep it; none when
// either is not positive.
std::optional<Resolution> resolutionFromPixelsPerMetre(double x, double y);

// The resolution a result is written with: when either axis is within 0.01
// dots per inch of a whole number, both in dots per inch, each such axis that
// whole number (a PNG's 11811 pixels per metre is 300 dots per inch, not
// 299.9994); otherwise as given.
Resolution resolutionToWrite(const Resolution& resolution);

}  // namespace codecs
