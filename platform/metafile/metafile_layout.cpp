#include "platform/metafile/metafile_layout.h"

#include <algorithm>

#include "codecs/little_endian.h"
#include "platform/metafile/metafile_headers.h"

namespace platform::metafile {
namespace {

using namespace headers;
namespace little_endian = codecs::little_endian;

constexpr std::uint32_t emrHeader = 1;
constexpr std::uint32_t emrEof = 14;
constexpr std::uint32_t emfSignature = 0x464D4520;  // " EMF"

constexpr std::uint32_t placeableKey = 0x9AC6CDD7;
constexpr std::uint16_t wmfFunctionEof = 0x0000;
constexpr std::uint16_t wmfFunctionSetWindowOrg = 0x020B;
constexpr std::uint16_t wmfFunctionSetWindowExt = 0x020C;
constexpr std::int64_t screenPixelsPerInch = 96;

// Fields at an offset; the caller has checked that the bytes are there.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) { return little_endian::u16(&b[at]); }
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) { return little_endian::u32(&b[at]); }
std::int64_t i16(std::span<const std::uint8_t> b, std::size_t at) { return little_endian::i16(&b[at]); }
std::int64_t i32(std::span<const std::uint8_t> b, std::size_t at) { return little_endian::i32(&b[at]); }

bool looksEnhanced(std::span<const std::uint8_t> b) {
  return b.size() >= EmfHeader::dSignature + 4 && u32(b, EmfHeader::iType) == emrHeader &&
         u32(b, EmfHeader::dSignature) == emfSignature;
}

bool looksStandard(std::span<const std::uint8_t> b, std::size_t at) {
  if (b.size() < at + WmfHeader::mtVersion + 2) return false;
  const std::uint16_t type = u16(b, at + WmfHeader::mtType);
  const std::uint16_t version = u16(b, at + WmfHeader::mtVersion);
  return (type == 1 || type == 2) && u16(b, at + WmfHeader::mtHeaderSize) == WmfHeader::length / 2 &&
         (version == 0x0100 || version == 0x0300);
}

// A part of the header record, given by an offset and a length, must lie
// inside that record (the converter copies it out without looking).
// An absent part has offset 0 too: the converter reads from a non-zero
// offset whatever the length says.
bool insideRecord(std::uint64_t offset, std::uint64_t length, std::uint64_t recordSize) {
  if (length == 0) return offset == 0;
  return offset >= EmfHeader::length && offset <= recordSize && length <= recordSize - offset;
}

// The description string (UTF-16) and, in longer headers, the pixel format.
bool partsInsideHeader(std::span<const std::uint8_t> b, std::uint32_t headerSize) {
  const std::uint64_t descriptionBytes = std::uint64_t{u32(b, EmfHeader::nDescription)} * 2;
  if (!insideRecord(u32(b, EmfHeader::offDescription), descriptionBytes, headerSize)) return false;
  return headerSize < EmfHeader::extension1Length ||
         insideRecord(u32(b, EmfHeader::offPixelFormat), u32(b, EmfHeader::cbPixelFormat), headerSize);
}

std::variant<Layout, LayoutFault> readEnhanced(std::span<const std::uint8_t> b) {
  if (b.size() < EmfHeader::length) return LayoutFault::truncated;
  const std::uint32_t headerSize = u32(b, EmfHeader::nSize);
  const std::uint32_t totalSize = u32(b, EmfHeader::nBytes);
  if (headerSize < EmfHeader::length || headerSize % 4 != 0 || headerSize > totalSize)
    return LayoutFault::notValid;
  if (totalSize > b.size()) return LayoutFault::truncated;
  if (!partsInsideHeader(b, headerSize)) return LayoutFault::notValid;

  // Every record must lie inside the file, and the chain must reach EMR_EOF.
  bool sawEof = false;
  for (std::size_t at = 0; at < totalSize;) {
    if (totalSize - at < EmfRecord::length) return LayoutFault::notValid;
    const std::uint32_t type = u32(b, at + EmfRecord::iType);
    const std::uint32_t size = u32(b, at + EmfRecord::nSize);
    if (size < EmfRecord::length || size % 4 != 0 || size > totalSize - at) return LayoutFault::notValid;
    if (at > 0 && type == emrHeader) return LayoutFault::notValid;
    at += size;
    if (type == emrEof) {
      sawEof = true;
      break;
    }
  }
  if (!sawEof) return LayoutFault::notValid;

  const std::int64_t width = i32(b, EmfHeader::rclBoundsRight) - i32(b, EmfHeader::rclBoundsLeft) + 1;
  const std::int64_t height = i32(b, EmfHeader::rclBoundsBottom) - i32(b, EmfHeader::rclBoundsTop) + 1;
  if (width <= 0 || height <= 0) return LayoutFault::notValid;
  Layout layout;
  layout.kind = Kind::enhanced;
  layout.width = width;
  layout.height = height;
  layout.length = totalSize;
  return layout;
}

std::int64_t inchUnitsToPixels(std::int64_t units, std::int64_t unitsPerInch) {
  return std::max<std::int64_t>(1, (units * screenPixelsPerInch + unitsPerInch / 2) / unitsPerInch);
}

std::variant<Layout, LayoutFault> readStandard(std::span<const std::uint8_t> b) {
  const bool placeable = b.size() >= 4 && u32(b, PlaceableHeader::Key) == placeableKey;
  const std::size_t start = placeable ? PlaceableHeader::length : 0;
  if (b.size() < start + WmfHeader::length) {
    if (placeable || looksStandard(b, 0)) return LayoutFault::truncated;
    return LayoutFault::notValid;
  }
  if (!looksStandard(b, start)) return LayoutFault::notValid;

  const std::uint64_t declaredSize = std::uint64_t{u32(b, start + WmfHeader::mtSize)} * 2;
  const std::uint32_t largestRecordWords = u32(b, start + WmfHeader::mtMaxRecord);
  // The player allocates its record buffer by the largest record's size, so
  // that size must not exceed the file.
  if (declaredSize < WmfHeader::length || largestRecordWords > declaredSize / 2) return LayoutFault::notValid;
  if (declaredSize > b.size() - start) return LayoutFault::truncated;
  const std::size_t end = start + static_cast<std::size_t>(declaredSize);

  // Records hold their size in 16-bit words. None may be larger than the
  // header's largest record (the player sizes its buffer by it), and the chain
  // must reach the end-of-file record inside the declared size.
  bool sawEof = false;
  bool sawWindowOrg = false;
  bool sawWindowExt = false;
  std::int64_t windowLeft = 0;
  std::int64_t windowTop = 0;
  std::int64_t windowWidth = 0;
  std::int64_t windowHeight = 0;
  constexpr std::size_t windowRecordWords = WindowRecord::length / 2;
  for (std::size_t at = start + WmfHeader::length; at < end;) {
    if (end - at < WmfRecord::length) return LayoutFault::notValid;
    const std::uint32_t words = u32(b, at + WmfRecord::rdSize);
    const std::uint16_t function = u16(b, at + WmfRecord::rdFunction);
    if (words < WmfRecord::length / 2 || words > largestRecordWords || std::uint64_t{words} * 2 > end - at)
      return LayoutFault::notValid;
    if (function == wmfFunctionSetWindowOrg && words >= windowRecordWords && !sawWindowOrg) {
      sawWindowOrg = true;
      windowTop = i16(b, at + WindowRecord::y);
      windowLeft = i16(b, at + WindowRecord::x);
    }
    if (function == wmfFunctionSetWindowExt && words >= windowRecordWords && !sawWindowExt) {
      sawWindowExt = true;
      windowHeight = i16(b, at + WindowRecord::y);
      windowWidth = i16(b, at + WindowRecord::x);
    }
    at += std::size_t{words} * 2;
    if (function == wmfFunctionEof) {
      sawEof = true;
      break;
    }
  }
  if (!sawEof) return LayoutFault::notValid;

  Layout layout;
  layout.kind = Kind::standard;
  layout.length = end;
  if (placeable) {
    layout.unitsPerInch = u16(b, PlaceableHeader::Inch);
    if (layout.unitsPerInch == 0) return LayoutFault::notValid;
    layout.frame = {i16(b, PlaceableHeader::BoundingBoxLeft), i16(b, PlaceableHeader::BoundingBoxTop),
                    i16(b, PlaceableHeader::BoundingBoxRight), i16(b, PlaceableHeader::BoundingBoxBottom)};
    const std::int64_t unitsWide = layout.frame.right - layout.frame.left;
    const std::int64_t unitsHigh = layout.frame.bottom - layout.frame.top;
    if (unitsWide <= 0 || unitsHigh <= 0) return LayoutFault::notValid;
    layout.width = inchUnitsToPixels(unitsWide, layout.unitsPerInch);
    layout.height = inchUnitsToPixels(unitsHigh, layout.unitsPerInch);
  } else {
    // Without a placeable header only the window tells the size; an extent
    // may be negative when the axis runs the other way.
    layout.frame = {std::min(windowLeft, windowLeft + windowWidth), std::min(windowTop, windowTop + windowHeight),
                    std::max(windowLeft, windowLeft + windowWidth), std::max(windowTop, windowTop + windowHeight)};
    layout.width = layout.frame.right - layout.frame.left;
    layout.height = layout.frame.bottom - layout.frame.top;
  }
  if (layout.width <= 0 || layout.height <= 0) return LayoutFault::notValid;
  return layout;
}

}  // namespace

std::variant<Layout, LayoutFault> readLayout(std::span<const std::uint8_t> bytes) {
  if (looksEnhanced(bytes)) return readEnhanced(bytes);
  return readStandard(bytes);
}

}  // namespace platform::metafile
