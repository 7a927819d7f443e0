#include "codecs/jpeg_reader.h"

// jpeglib.h needs the standard types declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <libexif/exif-data.h>

#include <algorithm>
#include <csetjmp>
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

// libjpeg decodes from memory: the file is read whole, within the limit.
std::vector<unsigned char> readWhole(ByteSource& file, const Limits& limits) {
  if (file.size() > limits.maxFileBytes) throw EOutOfResources("JPEG file is too large to read");
  std::vector<unsigned char> bytes(static_cast<std::size_t>(file.size()));
  file.readAt(0, bytes.data(), file.size());
  return bytes;
}

// libjpeg ends a failed step by jumping out of it: to the step's own
// function below, whose frame holds no C++ object, with the reason kept.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "unreadable";
};

[[noreturn]] void errorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Corrupt data that libjpeg would only warn of ends the decoding too.
void emitMessage(j_common_ptr info, int level) {
  if (level < 0) errorExit(info);
}

// A progressive file of a few bytes a scan may hold many thousands of scans,
// each a pass over the whole picture: beyond 500, no real file, it is refused.
constexpr int maxScans = 500;
void watchScans(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->progressive_mode && decompress->input_scan_number > maxScans) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    std::snprintf(errors->message, sizeof errors->message, "Progressive JPEG image has more than %d scans", maxScans);
    std::longjmp(errors->jump, 1);
  }
}

// One decoding of the file, from its header on.
struct Decompression {
  jpeg_decompress_struct info{};
  ErrorManager errors;
  jpeg_progress_mgr progress{};
  bool created = false;

  Decompression() = default;
  Decompression(const Decompression&) = delete;
  Decompression& operator=(const Decompression&) = delete;
  ~Decompression() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

// The steps, each false when libjpeg failed (errors.message says why).
bool readHeader(Decompression* d, const std::vector<unsigned char>* bytes) {
  d->info.err = jpeg_std_error(&d->errors.base);
  d->errors.base.error_exit = errorExit;
  d->errors.base.emit_message = emitMessage;
  if (setjmp(d->errors.jump)) return false;
  jpeg_create_decompress(&d->info);
  d->created = true;
  d->progress.progress_monitor = watchScans;
  d->info.progress = &d->progress;
  jpeg_mem_src(&d->info, bytes->data(), static_cast<unsigned long>(bytes->size()));
  jpeg_read_header(&d->info, TRUE);
  return true;
}

bool startRgba(Decompression* d) {
  if (setjmp(d->errors.jump)) return false;
  d->info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&d->info);
  return true;
}

bool readRows(Decompression* d, JSAMPROW* rows, JDIMENSION count) {
  if (setjmp(d->errors.jump)) return false;
  for (JDIMENSION done = 0; done < count;) done += jpeg_read_scanlines(&d->info, rows + done, count - done);
  return true;
}

bool finish(Decompression* d) {
  if (setjmp(d->errors.jump)) return false;
  jpeg_finish_decompress(&d->info);
  return true;
}

[[noreturn]] void fail(const Decompression& d) {
  throw EInvalidGraphic(std::string("JPEG image is not valid: ") + d.errors.message);
}

void openHeader(Decompression& d, const std::vector<unsigned char>& bytes) {
  if (!readHeader(&d, &bytes)) fail(d);
}

class JpegReader : public ScanReader {
 public:
  JpegReader(ByteSource& file, const Limits& limits) : bytes_(readWhole(file, limits)) {
    Decompression header;
    openHeader(header, bytes_);
    if (header.info.jpeg_color_space == JCS_CMYK || header.info.jpeg_color_space == JCS_YCCK)
      throw EInvalidGraphic("CMYK JPEG images are not read");
    storedWidth_ = static_cast<std::int32_t>(header.info.image_width);
    storedHeight_ = static_cast<std::int32_t>(header.info.image_height);
    checkDimensions(header.info.image_width, header.info.image_height, limits, kind);
    const ExifFacts exif = exifFacts(bytes_);
    turn_ = turnOf(exif.orientation);
    resolution_ = jfifResolution(bytes_);
    if (!resolution_) resolution_ = exif.resolution;
  }

  int pageCount() const override { return 1; }

  PageInfo page(int) override { return shownPage({storedWidth_, storedHeight_, resolution_}, turn_); }

  // The rows go straight into the picture, or for a transposed picture a band
  // at a time through a buffer of their own.
  void decode(int, const foundation::Surface& picture) override {
    Decompression d;
    openHeader(d, bytes_);
    if (!startRgba(&d)) fail(d);
    std::vector<JSAMPROW> rows;
    constexpr std::int32_t bandRows = 256;
    decodeTurned(picture, turn_, storedWidth_, storedHeight_, bandRows,
                 [&](const foundation::Surface& band, std::int32_t) {
                   rows.resize(static_cast<std::size_t>(band.height));
                   for (std::int32_t y = 0; y < band.height; ++y)
                     rows[static_cast<std::size_t>(y)] = reinterpret_cast<JSAMPROW>(band.row(y));
                   if (!readRows(&d, rows.data(), static_cast<JDIMENSION>(band.height))) fail(d);
                 });
    if (!finish(&d)) fail(d);
  }

 private:
  std::vector<unsigned char> bytes_;
  std::int32_t storedWidth_ = 0;
  std::int32_t storedHeight_ = 0;
  Turn turn_;
  std::optional<Resolution> resolution_;
};

}  // namespace

std::unique_ptr<ScanReader> openJpeg(ByteSource& file, const Limits& limits) {
  return std::make_unique<JpegReader>(file, limits);
}

}  // namespace codecs
