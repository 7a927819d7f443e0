#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "codecs/picture_memory.h"
#include "codecs/resolution.h"
#include "codecs/scan_reader.h"
#include "foundation/copy_pixels.h"
#include "foundation/surface.h"

// A bitmap in plain memory, for a program without Qt: rows of pixel words in
// the pictures' own format, with the resolution of the file it came from. A
// large one's memory is pooled (PictureMemory).
namespace codecs {

class Bitmap {
 public:
  Bitmap() = default;  // no pixels
  // Pixels of undefined content. Throws EOutOfResources
  // (messages::pictureTooLarge) when the memory cannot be had.
  Bitmap(std::int32_t width, std::int32_t height);
  // Copies hold pixels of their own, copied on several threads.
  Bitmap(const Bitmap& other);
  // A copy whose source rows are handed to `copied` as they are copied.
  Bitmap(const Bitmap& other, const foundation::RowCopied& copied);
  Bitmap& operator=(const Bitmap& other);
  Bitmap(Bitmap&&) noexcept = default;
  Bitmap& operator=(Bitmap&&) noexcept = default;

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  foundation::Surface pixels() { return {bits(), width_, height_, width_}; }
  foundation::ConstSurface pixels() const { return {bits(), width_, height_, width_}; }

  // None when the file gave none.
  const std::optional<Resolution>& resolution() const { return resolution_; }
  void setResolution(const std::optional<Resolution>& resolution) { resolution_ = resolution; }

 private:
  foundation::PixelWord* bits() const { return static_cast<foundation::PixelWord*>(memory_.data()); }

  PictureMemory memory_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::optional<Resolution> resolution_;
};

// Page `index` of a scan, decoded into a bitmap of its own with the page's
// resolution; the reader's errors as it throws them.
Bitmap decodePage(ScanReader& reader, int index);

// A BMP file of the pixels, as the window's "записать" writes it, onto a
// descriptor; false when the system refuses any of it.
bool writeBitmapFile(int fd, const foundation::ConstSurface& pixels, const std::optional<Resolution>& resolution);

}  // namespace codecs
