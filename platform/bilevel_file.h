#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/file_io.h"
#include "platform/picture.h"

namespace codecs {
class G4TiffWriter;
}

namespace platform {

// The 1-bit kinds a work picture is saved as: TIFF with CCITT Group 4, PNG.
enum class BilevelFormat { Tiff, Png };

// The kind a file name's extension names, in any letter case: ".tif" or
// ".tiff" TIFF, ".png" PNG; none for any other.
std::optional<BilevelFormat> bilevelFormatOfName(const QString& fileName);
// The extension a kind is saved under: ".tif" or ".png".
QString bilevelExtension(BilevelFormat format);

// Work pictures as the pages of a 1-bit file, each with its resolution: black
// ink, white paper, and the pixels left as they were in the object colour
// (codecs::InkRule). A PNG file holds one page.
class BilevelFile {
 public:
  explicit BilevelFile(BilevelFormat format);
  BilevelFormat Format() const { return format_; }
  ~BilevelFile();
  BilevelFile(const BilevelFile&) = delete;
  BilevelFile& operator=(const BilevelFile&) = delete;

  // Throws EInvalidOperation for a picture that is not a bitmap.
  void AddPage(const TPicture& work, std::int32_t objectColour);
  // Writes the file by the save rules (saveFile): atomically where it can.
  void Save(const QString& fileName);
  // Writes it as a batch's result (saveNewFile): false when the name is
  // taken and Existing::Keep.
  bool SaveAsNewFile(const QByteArray& path, Existing existing);

 private:
  BilevelFormat format_;
  std::unique_ptr<codecs::G4TiffWriter> tiff_;  // until Save
  const std::vector<unsigned char>& bytes();  // the file, made once
  std::vector<unsigned char> bytes_;
};

}  // namespace platform
