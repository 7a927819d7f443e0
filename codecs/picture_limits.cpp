#include "codecs/picture_limits.h"

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>

#include "codecs/errors.h"
#include "codecs/messages.h"

namespace codecs {

std::optional<std::int64_t> physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::nullopt;
  return std::int64_t{pages} * pageSize;
}

std::int64_t maxPicturePixels() {
  // Three panes hold a picture each, at four bytes a pixel, and loading and
  // display need about one copy more: 16 bytes a pixel in all, within half of
  // the machine's memory. Byte offsets into one picture stay within 31 bits.
  constexpr std::int64_t bytesPerPixel = 16;
  constexpr std::int64_t addressable = std::numeric_limits<std::int32_t>::max() / 4;
  const std::optional<std::int64_t> memory = physicalMemoryBytes();
  if (!memory) return addressable;
  return std::min(addressable, *memory / 2 / bytesPerPixel);
}

void refuseTooLarge(std::int64_t width, std::int64_t height) {
  throw EOutOfResources(messages::fillIn(messages::pictureTooLarge, {std::to_string(width), std::to_string(height)}));
}

void ensureHoldable(std::int64_t width, std::int64_t height, std::int64_t maxPixels) {
  constexpr std::int64_t largestSide = std::numeric_limits<std::int32_t>::max();
  if (width > largestSide || height > largestSide || width > maxPixels / std::max<std::int64_t>(height, 1)) {
    refuseTooLarge(width, height);
  }
}

}  // namespace codecs
