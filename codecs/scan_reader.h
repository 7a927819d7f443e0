#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "codecs/byte_source.h"
#include "codecs/resolution.h"
#include "foundation/surface.h"

// Scans as their files hold them: the pages of PNG, TIFF and JPEG files, read
// into the pictures' own pixel format. No Qt.
namespace codecs {

// What a reader may take: the pictures' size limit (maxPicturePixels() in
// the program), and the length of a file that is read whole (JPEG).
struct Limits {
  std::int64_t maxPixels = 0;
  std::int64_t maxFileBytes = std::int64_t{256} << 20;
};

// Refuses a page without pixels (EInvalidGraphic), and one that
// ensureHoldable refuses with `limits.maxPixels` (EOutOfResources, as the
// loader refuses any picture too large).
void checkDimensions(std::int64_t width, std::int64_t height, const Limits& limits, const char* kind);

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
  // Every pixel of the page into `picture`, which has the page's size and
  // rows `width` words apart: grey copied into the three components, alpha
  // laid over white, 16 bits rounded to 8. On failure the picture's content
  // is undefined.
  virtual void decode(int index, const foundation::Surface& picture) = 0;
};

enum class ScanKind { Png, Tiff, Jpeg };

// The extensions that scans come in, as the scan dialog's filter and the
// batch's folders take them, with the reader of each: none for a bitmap,
// which the picture loader reads.
struct ScanExtension {
  const char* extension;
  std::optional<ScanKind> kind;
};
inline constexpr ScanExtension scanFileExtensions[] = {
    {"png", ScanKind::Png},   {"tif", ScanKind::Tiff},  {"tiff", ScanKind::Tiff},
    {"jpg", ScanKind::Jpeg},  {"jpeg", ScanKind::Jpeg}, {"bmp", std::nullopt},
};

// The scan kind that a file name's extension names, in any letter case, by
// scanFileExtensions. None for any other.
std::optional<ScanKind> scanKindOfExtension(const std::string& extension);
// A name's extension: what follows the last '.' of its last part; empty for
// none.
std::string extensionOf(const std::string& fileName);

// Opens a scan of the given kind over `file`, which outlives the reader. Every
// reader throws the picture files' errors (codecs/errors.h): EInvalidGraphic
// with the library's reason for content that is not a picture of its kind,
// or that names a variant not read; EReadError for a file that ends before
// its headers say; EOutOfResources for a picture too large to hold.
std::unique_ptr<ScanReader> openScan(ScanKind kind, ByteSource& file, const Limits& limits);

// Up to `length` bytes at `offset`: fewer only where the file ends, -1 when
// it cannot be read. For the libraries' C callbacks, which take no exception.
std::int64_t readUpTo(ByteSource& file, std::uint64_t offset, void* into, std::size_t length);

}  // namespace codecs
