/*
 * Maps a file name's extension to a kind of scan and opens the reader for a kind. It also gives
 * readers two helpers: a check of the dimensions, and a read that reports failure as a number.
 */
#include "codecs/scan_reader.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "codecs/errors.h"
#include "codecs/jpeg_reader.h"
#include "codecs/picture_limits.h"
#include "codecs/png_reader.h"
#include "codecs/tiff_reader.h"

namespace codecs {

void checkDimensions(std::int64_t width, std::int64_t height, const Limits& limits, const char* kind) {
  // Must come first, as the height divides below.
  if (width <= 0 || height <= 0) throw EInvalidGraphic(std::string(kind) + " image has no pixels");
  constexpr std::int64_t largestSide = std::numeric_limits<std::int32_t>::max();
  // Dividing avoids an overflowing product: with a limit of 100 pixels and height 30, 100 / 30 =
  // 3, so width 3 passes and 4 is refused.
  if (width > largestSide || height > largestSide || width > limits.maxPixels / height) refuseTooLarge(width, height);
}

std::int64_t readUpTo(ByteSource& file, std::uint64_t offset, void* into, std::size_t length) {
  const auto size = static_cast<std::uint64_t>(file.size());
  // Also keeps size - offset below from wrapping around.
  if (offset >= size) return 0;
  const auto count = static_cast<std::int64_t>(std::min<std::uint64_t>(length, size - offset));
  try {
    file.readAt(static_cast<std::int64_t>(offset), into, count);
  } catch (const std::exception&) {
    return -1;
  }
  return count;
}

std::optional<ScanKind> scanKindOfExtension(const std::string& extension) {
  std::string lower = extension;
  // Taken as unsigned char because tolower is undefined for negative values other than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "png") return ScanKind::Png;
  if (lower == "tif" || lower == "tiff") return ScanKind::Tiff;
  if (lower == "jpg" || lower == "jpeg") return ScanKind::Jpeg;
  return std::nullopt;
}

std::unique_ptr<ScanReader> openScan(ScanKind kind, ByteSource& input, const Limits& limits) {
  switch (kind) {
    case ScanKind::Png: return openPng(input, limits);
    case ScanKind::Tiff: return openTiff(input, limits);
    case ScanKind::Jpeg: return openJpeg(input, limits);
  }
  return nullptr;
}

}  // namespace codecs
