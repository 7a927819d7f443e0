#include "codecs/jpeg_reader.h"

#include <libexif/exif-data.h>
#include <turbojpeg.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "codecs/errors.h"
#include "codecs/orientation.h"

namespace codecs {
namespace {

constexpr char kind[] = "JPEG";

// The JFIF header, which follows the start of the file: APP0 "JFIF".
struct JfifStart {
  static constexpr int marker = 2;      // FF E0
  static constexpr int identifier = 6;  // "JFIF\0"
  static constexpr int units = 13;      // 0 none (an aspect ratio), 1 inch, 2 centimetre
  static constexpr int xDensity = 14;   // big-endian
  static constexpr int yDensity = 16;
  static constexpr int length = 18;
};

std::optional<Resolution> jfifResolution(const std::vector<unsigned char>& bytes) {
  if (bytes.size() < JfifStart::length) return std::nullopt;
  const unsigned char* p = bytes.data();
  if (p[JfifStart::marker] != 0xFF || p[JfifStart::marker + 1] != 0xE0 ||
      !std::equal(p + JfifStart::identifier, p + JfifStart::identifier + 5, "JFIF"))
    return std::nullopt;
  const unsigned units = p[JfifStart::units];
  const double x = p[JfifStart::xDensity] << 8 | p[JfifStart::xDensity + 1];
  const double y = p[JfifStart::yDensity] << 8 | p[JfifStart::yDensity + 1];
  if ((units != 1 && units != 2) || x == 0 || y == 0) return std::nullopt;
  return Resolution{x, y, units == 1 ? ResolutionUnit::Inch : ResolutionUnit::Centimetre};
}

// What Exif says of the picture: its orientation (1 to 8, 1 upright) and resolution.
struct ExifFacts {
  int orientation = 1;
  std::optional<Resolution> resolution;
};

ExifFacts exifFacts(const std::vector<unsigned char>& bytes) {
  ExifFacts facts;
  std::unique_ptr<ExifData, void (*)(ExifData*)> exif(
      exif_data_new_from_data(bytes.data(), static_cast<unsigned int>(bytes.size())), exif_data_unref);
  if (!exif) return facts;
  ExifContent* first = exif->ifd[EXIF_IFD_0];
  const ExifByteOrder order = exif_data_get_byte_order(exif.get());
  const auto shortOf = [&](ExifTag tag) -> std::optional<int> {
    ExifEntry* entry = exif_content_get_entry(first, tag);
    if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->size < 2) return std::nullopt;
    return exif_get_short(entry->data, order);
  };
  const auto rationalOf = [&](ExifTag tag) -> double {
    ExifEntry* entry = exif_content_get_entry(first, tag);
    if (entry == nullptr || entry->format != EXIF_FORMAT_RATIONAL || entry->size < 8) return 0;
    const ExifRational value = exif_get_rational(entry->data, order);
    return value.denominator == 0 ? 0 : static_cast<double>(value.numerator) / value.denominator;
  };
  if (const auto orientation = shortOf(EXIF_TAG_ORIENTATION); orientation && *orientation >= 1 && *orientation <= 8)
    facts.orientation = *orientation;
  const double x = rationalOf(EXIF_TAG_X_RESOLUTION);
  const double y = rationalOf(EXIF_TAG_Y_RESOLUTION);
  const int unit = shortOf(EXIF_TAG_RESOLUTION_UNIT).value_or(2);  // 2 inch, 3 centimetre
  if (x > 0 && y > 0 && (unit == 2 || unit == 3))
    facts.resolution = Resolution{x, y, unit == 2 ? ResolutionUnit::Inch : ResolutionUnit::Centimetre};
  return facts;
}

// TurboJPEG decodes from memory: the file is read whole, within the limit.
std::vector<unsigned char> readWhole(ByteSource& file, const Limits& limits) {
  if (file.size() > limits.maxFileBytes) throw EOutOfResources("JPEG file is too large to read");
  std::vector<unsigned char> bytes(static_cast<std::size_t>(file.size()));
  file.readAt(0, bytes.data(), file.size());
  return bytes;
}

class JpegReader : public ScanReader {
 public:
  JpegReader(ByteSource& file, const Limits& limits)
      : bytes_(readWhole(file, limits)),
        decoder_(tjInitDecompress(), tjDestroy) {
    if (!decoder_) throw std::bad_alloc();
    int subsampling = 0;
    int colourSpace = 0;
    if (tjDecompressHeader3(decoder_.get(), bytes_.data(), static_cast<unsigned long>(bytes_.size()), &storedWidth_,
                            &storedHeight_, &subsampling, &colourSpace) != 0)
      fail();
    if (colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK)
      throw EInvalidGraphic("CMYK JPEG images are not read");
    const ExifFacts exif = exifFacts(bytes_);
    turn_ = turnOf(exif.orientation);
    resolution_ = jfifResolution(bytes_);
    if (!resolution_) resolution_ = exif.resolution;
    checkDimensions(storedWidth_, storedHeight_, limits, kind);
  }

  int pageCount() const override { return 1; }

  PageInfo page(int) override {
    return shownPage({storedWidth_, storedHeight_, resolution_}, turn_);
  }

  void decode(int, const foundation::Surface& picture) override {
    constexpr int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    decodeTurned(picture, turn_, storedWidth_, storedHeight_, [&](const foundation::Surface& stored) {
      if (tjDecompress2(decoder_.get(), bytes_.data(), static_cast<unsigned long>(bytes_.size()),
                        reinterpret_cast<unsigned char*>(stored.bits), stored.width,
                        static_cast<int>(stored.stride * 4), stored.height, TJPF_RGBA, flags) != 0)
        fail();
    });
  }

 private:
  [[noreturn]] void fail() {
    throw EInvalidGraphic(std::string("JPEG image is not valid: ") + tjGetErrorStr2(decoder_.get()));
  }

  std::vector<unsigned char> bytes_;
  std::unique_ptr<void, int (*)(tjhandle)> decoder_;
  int storedWidth_ = 0;
  int storedHeight_ = 0;
  Turn turn_;
  std::optional<Resolution> resolution_;
};

}  // namespace

std::unique_ptr<ScanReader> openJpeg(ByteSource& file, const Limits& limits) {
  return std::make_unique<JpegReader>(file, limits);
}

}  // namespace codecs
