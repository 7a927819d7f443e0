/*
 * Builds resolutions from pixels per metre and snaps them to whole dots per inch for writing.
 */
#include "codecs/resolution.h"

#include <cmath>

namespace codecs {

std::optional<Resolution> resolutionFromPixelsPerMetre(double x, double y) {
  // Negated so that NaN gives none too.
  if (!(x > 0) || !(y > 0)) return std::nullopt;
  return Resolution{x / 100, y / 100, ResolutionUnit::Centimetre};
}

Resolution resolutionToWrite(const Resolution& resolution) {
  const auto whole = [](double dots) -> std::optional<double> {
    const double nearest = std::round(dots);
    // A value such as 0.004 would round to 0, so it is not snapped.
    if (std::abs(dots - nearest) <= 0.01 && nearest > 0) return nearest;
    return std::nullopt;
  };
  const double x = resolution.dotsPerInchX();
  const double y = resolution.dotsPerInchY();
  const std::optional<double> wholeX = whole(x);
  const std::optional<double> wholeY = whole(y);
  if (!wholeX && !wholeY) return resolution;
  // With 300.004 by 250.5, x becomes 300 and y stays 250.5.
  return Resolution{wholeX.value_or(x), wholeY.value_or(y), ResolutionUnit::Inch};
}

}  // namespace codecs
