#include "codecs/scan_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>

#include "codecs/jpeg_reader.h"
#include "codecs/png_reader.h"
#include "codecs/tiff_reader.h"

namespace codecs {

std::optional<Resolution> resolutionFromPixelsPerMetre(double x, double y) {
  if (!(x > 0) || !(y > 0)) return std::nullopt;
  return Resolution{x / 100, y / 100, ResolutionUnit::Centimetre};
}

void checkDimensions(std::int64_t width, std::int64_t height, const Limits& limits, const char* kind) {
  if (width <= 0 || height <= 0)
    throw ScanError(ScanError::Reason::Invalid, std::string(kind) + " image has no pixels");
  constexpr std::int64_t largestSide = std::numeric_limits<std::int32_t>::max();
  if (width > largestSide || height > largestSide || width > limits.maxPixels / height)
    throw ScanError(ScanError::Reason::TooLarge, std::string(kind) + " image is too large", width, height);
}

std::vector<unsigned char> Input::readAll(std::uint64_t maxBytes, const char* kind) const {
  if (size() > maxBytes)
    throw ScanError(ScanError::Reason::TooLarge, std::string(kind) + " file is too large to read");
  std::vector<unsigned char> bytes(size());
  if (readAt(0, bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size()))
    throw ScanError(ScanError::Reason::Truncated, std::string(kind) + " file cannot be read whole");
  return bytes;
}

std::int64_t MemoryInput::readAt(std::uint64_t offset, void* into, std::size_t length) const {
  if (offset >= size_) return 0;
  const std::size_t count = std::min<std::uint64_t>(length, size_ - offset);
  std::memcpy(into, data_ + offset, count);
  return static_cast<std::int64_t>(count);
}

FileInput::FileInput(int fd) : fd_(fd) {
  struct stat status {};
  if (fstat(fd, &status) == 0 && status.st_size > 0) size_ = static_cast<std::uint64_t>(status.st_size);
}

std::int64_t FileInput::readAt(std::uint64_t offset, void* into, std::size_t length) const {
  auto* bytes = static_cast<unsigned char*>(into);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = pread(fd_, bytes + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::optional<ScanKind> scanKindOfExtension(const std::string& extension) {
  std::string lower = extension;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "png") return ScanKind::Png;
  if (lower == "tif" || lower == "tiff") return ScanKind::Tiff;
  if (lower == "jpg" || lower == "jpeg") return ScanKind::Jpeg;
  return std::nullopt;
}

std::unique_ptr<ScanReader> openScan(ScanKind kind, const Input& input, const Limits& limits) {
  switch (kind) {
    case ScanKind::Png: return openPng(input, limits);
    case ScanKind::Tiff: return openTiff(input, limits);
    case ScanKind::Jpeg: return openJpeg(input, limits);
  }
  return nullptr;
}

}  // namespace codecs
