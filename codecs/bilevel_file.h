#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codecs/file_io.h"
#include "codecs/ink.h"
#include "codecs/resolution.h"
#include "foundation/surface.h"

namespace codecs {

class G4TiffWriter;

// The 1-bit kinds a work picture is saved as: TIFF with CCITT Group 4, PNG.
enum class BilevelFormat { Tiff, Png };

// The kind a file name's extension names, in any letter case, as the scans'
// extensions name them: ".tif" or ".tiff" TIFF, ".png" PNG; none for any other.
std::optional<BilevelFormat> bilevelFormatOfName(const std::string& fileName);
// The extension a kind is saved under: ".tif" or ".png".
const char* bilevelExtension(BilevelFormat format);

// Pictures as the pages of a 1-bit file, each with its resolution: black
// ink, white paper, and the pixels left as they were in the object colour
// (InkRule). A PNG file holds one page.
class BilevelFile {
 public:
  explicit BilevelFile(BilevelFormat format);
  BilevelFormat format() const { return format_; }
  ~BilevelFile();
  BilevelFile(const BilevelFile&) = delete;
  BilevelFile& operator=(const BilevelFile&) = delete;

  // Each of the page's rows goes to `seen`, if given, as it is packed.
  void addPage(const foundation::ConstSurface& picture, std::int32_t objectColour,
               const std::optional<Resolution>& resolution, const PackedRowSeen& seen = {});
  // Writes the file by the save rules (saveFile): atomically where it can.
  void save(const std::string& path);
  // Writes it as a batch's result (saveNewFile): false when the name is
  // taken and Existing::Keep.
  bool saveAsNewFile(const std::string& path, Existing existing);

 private:
  BilevelFormat format_;
  std::unique_ptr<G4TiffWriter> tiff_;  // until saved
  const std::vector<unsigned char>& bytes();  // the file, made once
  std::vector<unsigned char> bytes_;
};

}  // namespace codecs
