/*
 * Picks a scan's reader by file extension and holds helpers for the readers. The extension is cut
 * from the name, looked up in the shared table, and the kind found there selects the reader that
 * openScan builds over the byte source.
 */
#include "codecs/scan_reader.h"

#include <algorithm>
#include <cctype>

#include "codecs/errors.h"
#include "codecs/jpeg_reader.h"
#include "codecs/picture_limits.h"
#include "codecs/png_reader.h"
#include "codecs/tiff_reader.h"

namespace codecs {

void checkDimensions(std::int64_t width, std::int64_t height, const Limits& limits, const char* kind) {
  if (width <= 0 || height <= 0) throw EInvalidGraphic(std::string(kind) + " image has no pixels");
  ensureHoldable(width, height, limits.maxPixels);
}

std::int64_t readUpTo(ByteSource& file, std::uint64_t offset, void* into, std::size_t length) {
  const auto size = static_cast<std::uint64_t>(file.size());
  // Also keeps the unsigned subtraction below from wrapping. At offset 90 of a 100-byte file, a
  // request for 32 bytes reads 10.
  if (offset >= size) return 0;
  const auto count = static_cast<std::int64_t>(std::min<std::uint64_t>(length, size - offset));
  try {
    file.readAt(static_cast<std::int64_t>(offset), into, count);
  } catch (const std::exception&) {
    // The exception stops here because the libraries' C code cannot pass it on.
    return -1;
  }
  return count;
}

std::optional<ScanKind> scanKindOfExtension(const std::string& extension) {
  std::string lower = extension;
  // ASCII letters: the bytes of any other stay as they are.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c); });
  for (const ScanExtension& entry : scanFileExtensions) {
    // A bitmap matches too but carries no kind, so callers get the same answer as for an unknown
    // extension.
    if (lower == entry.extension) return entry.kind;
  }
  return std::nullopt;
}

std::string extensionOf(const std::string& fileName) {
  // Without a slash, rfind gives npos, and adding 1 wraps it to 0.
  const std::size_t start = fileName.rfind('/') + 1;  // 0 without a '/'
  const std::size_t dot = fileName.rfind('.');
  // A dot before the last part belongs to a folder: "a.b/scan" has its dot at 1 and its start at
  // 4, so no extension.
  return dot == std::string::npos || dot < start ? std::string() : fileName.substr(dot + 1);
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
