#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/surface.h"

// Scans as their files hold them: the pages of PNG, TIFF and JPEG files, read
// into the pictures' own pixel format. No Qt.
namespace codecs {

// Pixels per unit of length, as a file gives them.
enum class ResolutionUnit { Inch, Centimetre };
struct Resolution {
  double x = 0;
  double y = 0;
  ResolutionUnit unit = ResolutionUnit::Inch;

  double pixelsPerMetreX() const { return x * metresPerUnit(); }
  double pixelsPerMetreY() const { return y * metresPerUnit(); }
  bool operator==(const Resolution&) const = default;

 private:
  double metresPerUnit() const { return unit == ResolutionUnit::Inch ? 100 / 2.54 : 100; }
};

// A resolution of pixels per metre, as BMP and PNG files keep it; none when
// either is not positive.
std::optional<Resolution> resolutionFromPixelsPerMetre(double x, double y);

// Why a file cannot be read, with a short message saying so.
class ScanError : public std::runtime_error {
 public:
  enum class Reason {
    Invalid,    // the content is not a picture of its kind: the library's reason
    Truncated,  // the file ends before its headers say it should
    TooLarge,   // more pixels than a picture may hold: width and height say how many
    Unsupported,  // a valid file of a variant that is not read; the message names it
  };
  ScanError(Reason reason, const std::string& message, std::int64_t width = 0, std::int64_t height = 0)
      : std::runtime_error(message), reason_(reason), width_(width), height_(height) {}
  Reason reason() const { return reason_; }
  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }

 private:
  Reason reason_;
  std::int64_t width_;
  std::int64_t height_;
};

// What a reader may take: the pictures' size limit, and the length of a file
// that is read whole (JPEG).
struct Limits {
  std::int64_t maxPixels = 0;
  std::int64_t maxFileBytes = std::int64_t{256} << 20;
};

// Throws ScanError::TooLarge for a picture of more than `limits.maxPixels`
// pixels or a side beyond 32 bits, and Invalid for a side of 0.
void checkDimensions(std::int64_t width, std::int64_t height, const Limits& limits, const char* kind);

// The bytes of a file, read at any offset.
class Input {
 public:
  virtual ~Input() = default;
  virtual std::uint64_t size() const = 0;
  // Up to `length` bytes at `offset`; fewer only at the end of the file. -1 on
  // a read error.
  virtual std::int64_t readAt(std::uint64_t offset, void* into, std::size_t length) const = 0;
  // All of it, when it is no longer than `maxBytes`; throws ScanError otherwise.
  std::vector<unsigned char> readAll(std::uint64_t maxBytes, const char* kind) const;
};

class MemoryInput : public Input {
 public:
  MemoryInput(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  explicit MemoryInput(const std::vector<unsigned char>& bytes) : MemoryInput(bytes.data(), bytes.size()) {}
  std::uint64_t size() const override { return size_; }
  std::int64_t readAt(std::uint64_t offset, void* into, std::size_t length) const override;

 private:
  const unsigned char* data_;
  std::size_t size_;
};

// An open file's descriptor, read by offset; the caller keeps it open.
class FileInput : public Input {
 public:
  explicit FileInput(int fd);
  std::uint64_t size() const override { return size_; }
  std::int64_t readAt(std::uint64_t offset, void* into, std::size_t length) const override;

 private:
  int fd_;
  std::uint64_t size_ = 0;
};

struct PageInfo {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::optional<Resolution> resolution;
};

// A scan's pages. The headers are read and checked when it is opened; a page's
// pixels only when asked for, straight into the caller's picture.
class ScanReader {
 public:
  virtual ~ScanReader() = default;
  virtual int pageCount() const = 0;
  // The page's size (checked against the limits) and resolution; index in
  // 0..pageCount() - 1.
  virtual PageInfo page(int index) = 0;
  // Every pixel of the page into `picture`, which has the page's size: grey
  // copied into the three components, alpha laid over white, 16 bits rounded
  // to 8. Throws ScanError; the picture's content is undefined then.
  virtual void decode(int index, const foundation::Surface& picture) = 0;
};

enum class ScanKind { Png, Tiff, Jpeg };

// The scan kind that a file name's extension names, in any letter case:
// "png"; "tif", "tiff"; "jpg", "jpeg". None for any other.
std::optional<ScanKind> scanKindOfExtension(const std::string& extension);

// Opens a scan of the given kind over `input`, which outlives the reader.
// Throws ScanError.
std::unique_ptr<ScanReader> openScan(ScanKind kind, const Input& input, const Limits& limits);

}  // namespace codecs
