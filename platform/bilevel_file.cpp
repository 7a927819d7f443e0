#include "platform/bilevel_file.h"

#include <QFileInfo>
#include <stdexcept>

#include "codecs/png_writer.h"
#include "codecs/tiff_writer.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/pixels_of.h"

namespace platform {

std::optional<BilevelFormat> bilevelFormatOfName(const QString& fileName) {
  const QString extension = QFileInfo(fileName).suffix();
  const auto is = [&](const char* name) { return extension.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
  if (is("tif") || is("tiff")) return BilevelFormat::Tiff;
  if (is("png")) return BilevelFormat::Png;
  return std::nullopt;
}

QString bilevelExtension(BilevelFormat format) {
  return format == BilevelFormat::Tiff ? QStringLiteral(".tif") : QStringLiteral(".png");
}

BilevelFile::BilevelFile(BilevelFormat format) : format_(format) {
  if (format == BilevelFormat::Tiff) tiff_ = std::make_unique<codecs::G4TiffWriter>();
}

BilevelFile::~BilevelFile() = default;

void BilevelFile::AddPage(const TPicture& work, std::int32_t objectColour) {
  if (work.Kind() != GraphicKind::Bitmap) throw EInvalidOperation(messages::notABitmap);
  const codecs::InkRule rule(objectColour);
  if (tiff_) {
    tiff_->addPage(pixelsOf(work.Bitmap()), rule, work.Resolution());
    return;
  }
  if (!bytes_.empty()) throw std::logic_error("a PNG file holds one page");
  bytes_ = codecs::writeBilevelPng(pixelsOf(work.Bitmap()), rule, work.Resolution());
}

const std::vector<unsigned char>& BilevelFile::bytes() {
  if (tiff_) bytes_ = tiff_->finish();
  tiff_.reset();
  return bytes_;
}

void BilevelFile::Save(const QString& fileName) {
  const std::vector<unsigned char>& file = bytes();
  saveFile(fileName, [&](int fd) { return writeAll(fd, file.data(), file.size()); });
}

bool BilevelFile::SaveAsNewFile(const QByteArray& path, Existing existing) {
  const std::vector<unsigned char>& file = bytes();
  return saveNewFile(path, existing, [&](int fd) { return writeAll(fd, file.data(), file.size()); });
}

}  // namespace platform
