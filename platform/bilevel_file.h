#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "codecs/bilevel_file.h"
#include "platform/file_io.h"
#include "platform/picture.h"

namespace platform {

using codecs::BilevelFormat;

// codecs::bilevelFormatOfName and codecs::bilevelExtension in Qt's texts.
std::optional<BilevelFormat> bilevelFormatOfName(const QString& fileName);
QString bilevelExtension(BilevelFormat format);

// codecs::BilevelFile of work pictures, under names in Qt's types.
class BilevelFile {
 public:
  explicit BilevelFile(BilevelFormat format) : file_(format) {}
  BilevelFormat Format() const { return file_.format(); }

  // Throws EInvalidOperation for a picture that is not a bitmap.
  void AddPage(const TPicture& work, std::int32_t objectColour);
  void Save(const QString& fileName);
  bool SaveAsNewFile(const QByteArray& path, Existing existing);

 private:
  codecs::BilevelFile file_;
};

}  // namespace platform
