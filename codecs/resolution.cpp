/*
 * Turns pixels per metre into pixels per centimetre.
 */
#include "codecs/resolution.h"

namespace codecs {

std::optional<Resolution> resolutionFromPixelsPerMetre(double x, double y) {
  // Negated so that NaN is refused too.
  if (!(x > 0) || !(y > 0)) return std::nullopt;
  return Resolution{x / 100, y / 100, ResolutionUnit::Centimetre};
}

}  // namespace codecs
