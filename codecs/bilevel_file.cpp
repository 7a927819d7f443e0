/*
 * Gathers 1-bit pages into the bytes of a TIFF or PNG file and writes them out. TIFF pages collect
 * in a writer that is finished at the first save, while a PNG is encoded whole as its page is
 * added. Both end in bytes_, which either way of saving takes, so pages have to be added before
 * the file is saved.
 */
#include "codecs/bilevel_file.h"

#include <stdexcept>

#include "codecs/png_writer.h"
#include "codecs/scan_reader.h"
#include "codecs/tiff_writer.h"

namespace codecs {

std::optional<BilevelFormat> bilevelFormatOfName(const std::string& fileName) {
  const std::optional<ScanKind> kind = scanKindOfExtension(extensionOf(fileName));
  if (kind == ScanKind::Tiff) return BilevelFormat::Tiff;
  if (kind == ScanKind::Png) return BilevelFormat::Png;
  return std::nullopt;
}

const char* bilevelExtension(BilevelFormat format) { return format == BilevelFormat::Tiff ? ".tif" : ".png"; }

BilevelFile::BilevelFile(BilevelFormat format) : format_(format) {
  if (format == BilevelFormat::Tiff) tiff_ = std::make_unique<G4TiffWriter>();
}

// Defined here because unique_ptr needs the complete G4TiffWriter to delete it, and the header
// only declares that class.
BilevelFile::~BilevelFile() = default;

void BilevelFile::addPage(const foundation::ConstSurface& picture, std::int32_t objectColour,
                          const std::optional<Resolution>& resolution, const PackedRowSeen& seen) {
  const InkRule rule(objectColour);
  if (tiff_) {
    tiff_->addPage(picture, rule, resolution, seen);
    return;
  }
  if (!bytes_.empty()) throw std::logic_error("a PNG file holds one page");
  bytes_ = writeBilevelPng(picture, rule, resolution, seen);
}

const std::vector<unsigned char>& BilevelFile::bytes() {
  if (tiff_) bytes_ = tiff_->finish();
  // Without its writer a later call skips finish() and returns the same bytes again.
  tiff_.reset();
  return bytes_;
}

void BilevelFile::save(const std::string& path) {
  const std::vector<unsigned char>& file = bytes();
  saveFile(path, [&](int fd) { return writeAll(fd, file.data(), file.size()); });
}

bool BilevelFile::saveAsNewFile(const std::string& path, Existing existing) {
  const std::vector<unsigned char>& file = bytes();
  return saveNewFile(path, existing, [&](int fd) { return writeAll(fd, file.data(), file.size()); });
}

}  // namespace codecs
