#include "codecs/tiff_reader.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "codecs/errors.h"
#include "codecs/pixel_conversion.h"
#include "codecs/tiff_io.h"

namespace codecs {
namespace {

constexpr char kind[] = "TIFF";

class TiffReader : public ScanReader {
 public:
  TiffReader(ByteSource& file, const Limits& limits)
      : file_(file), limits_(limits), tiff_(tiff_io::Handle(nullptr, nullptr)) {
    channel_.input = &file;
    // libtiff's own buffers (a strip, a tile) stay within what a picture may take.
    tiff_ = tiff_io::openForReading(channel_, limits.maxPixels * 4);
    if (!tiff_) fail();
    pages_ = TIFFNumberOfDirectories(tiff_.get());
    // libtiff stops counting at a directory it cannot read, or one it has
    // seen before, which it only warns of: such a file is broken all the same.
    if (!channel_.firstError.empty()) fail();
    if (channel_.firstWarning.find("loop") != std::string::npos) {
      channel_.firstError = channel_.firstWarning;
      fail();
    }
  }

  int pageCount() const override { return pages_; }

  PageInfo page(int index) override {
    select(index);
    TIFF* tiff = tiff_.get();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    checkDimensions(width, height, limits_, kind);
    char reason[1024] = "";
    if (!TIFFRGBAImageOK(tiff, reason))
      throw EInvalidGraphic(std::string("TIFF image of a kind that is not read: ") + reason);
    checkStripsInFile();
    return {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), resolution()};
  }

  void decode(int index, const foundation::Surface& picture) override {
    const PageInfo info = page(index);
    if (picture.width != info.width || picture.height != info.height || picture.stride != picture.width)
      throw std::logic_error("TIFF page decoded into a picture of another shape");
    if (const std::optional<RowLayout> layout = rowLayout()) return decodeRows(picture, *layout);
    // ABGR words in libtiff's terms are R, G, B, A bytes in memory, as the picture's.
    auto* raster = reinterpret_cast<std::uint32_t*>(picture.bits);
    constexpr int stopOnError = 1;
    if (!TIFFReadRGBAImageOriented(tiff_.get(), static_cast<std::uint32_t>(info.width),
                                   static_cast<std::uint32_t>(info.height), raster, ORIENTATION_TOPLEFT, stopOnError) ||
        !channel_.firstError.empty()) {
      fail();
    }
    for (std::int32_t y = 0; y < picture.height; ++y) layPremultipliedAlphaOverWhite(picture.row(y), picture.width);
  }

 private:
  [[noreturn]] void fail() const {
    const std::string reason = channel_.firstError.empty() ? "unreadable" : channel_.firstError;
    throw EInvalidGraphic("TIFF image is not valid: " + reason);
  }

  void select(int index) {
    if (index < 0 || index >= pages_) throw std::out_of_range("no such TIFF page");
    channel_.firstError.clear();
    if (TIFFCurrentDirectory(tiff_.get()) != static_cast<tdir_t>(index) && !TIFFSetDirectory(tiff_.get(), static_cast<tdir_t>(index)))
      fail();
  }

  // Bilevel, grey and RGB samples are read a row at a time, or a tile at a
  // time, straight into the picture: libtiff's own conversion holds a whole
  // strip decoded, as large as the page in a file of one strip, and keeps the
  // high byte of 16-bit samples, which are rounded here. Palettes, alpha and
  // JPEG data go through libtiff's conversion.
  struct RowLayout {
    int bits = 0;
    bool rgb = false;
    bool minIsWhite = false;
  };
  std::optional<RowLayout> rowLayout() const {
    TIFF* tiff = tiff_.get();
    std::uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, compression = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (planar != PLANARCONFIG_CONTIG || compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG)
      return std::nullopt;
    const bool grey = samples == 1 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                      (bits == 1 || bits == 8 || bits == 16);
    const bool rgb = samples == 3 && photometric == PHOTOMETRIC_RGB && (bits == 8 || bits == 16);
    if (!grey && !rgb) return std::nullopt;
    return RowLayout{bits, rgb, photometric == PHOTOMETRIC_MINISWHITE};
  }

  // One row of `count` pixels of samples, from its first byte, into target.
  static void convertRow(const unsigned char* row, foundation::PixelWord* target, std::int32_t count,
                         const RowLayout& layout) {
    const auto* deep = reinterpret_cast<const std::uint16_t*>(row);  // in the machine's byte order
    const std::uint32_t flip = layout.minIsWhite ? 0xFF : 0;
    const auto grey = [](std::uint32_t value) { return value * 0x010101u | foundation::opaqueBits; };
    for (std::int32_t x = 0; x < count; ++x) {
      const auto i = static_cast<std::size_t>(x);
      if (layout.bits == 1) {
        target[x] = grey(((row[i / 8] >> (7 - i % 8) & 1) != 0 ? 0xFF : 0) ^ flip);
      } else if (layout.bits == 8) {
        target[x] = layout.rgb ? row[3 * i] | row[3 * i + 1] << 8 | row[3 * i + 2] << 16 | foundation::opaqueBits
                               : grey(row[i] ^ flip);
      } else if (layout.rgb) {
        target[x] = roundTo8Bits(deep[3 * i]) | roundTo8Bits(deep[3 * i + 1]) << 8 |
                    roundTo8Bits(deep[3 * i + 2]) << 16 | foundation::opaqueBits;
      } else {
        target[x] = grey(roundTo8Bits(deep[i]) ^ flip);
      }
    }
  }

  void decodeRows(const foundation::Surface& picture, const RowLayout& layout) {
    TIFF* tiff = tiff_.get();
    if (TIFFIsTiled(tiff)) return decodeTiles(picture, layout);
    // 16-bit samples are read as words: the buffer is allocated as words.
    std::vector<std::uint16_t> row(static_cast<std::size_t>(TIFFScanlineSize64(tiff)) / 2 + 8);
    auto* bytes = reinterpret_cast<unsigned char*>(row.data());
    for (std::int32_t y = 0; y < picture.height; ++y) {
      if (TIFFReadScanline(tiff, bytes, static_cast<std::uint32_t>(y), 0) < 0 || !channel_.firstError.empty()) fail();
      convertRow(bytes, picture.row(y), picture.width, layout);
    }
  }

  // Each tile is decoded once and its rows, clipped to the page, converted
  // into their place in the picture.
  void decodeTiles(const foundation::Surface& picture, const RowLayout& layout) {
    TIFF* tiff = tiff_.get();
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    const tmsize_t tileRowBytes = TIFFTileRowSize(tiff);
    const tmsize_t tileBytes = TIFFTileSize(tiff);
    // A tile may be larger than its page, but its buffer stays within a
    // bound of the page's own size, whatever the header declares.
    const std::int64_t tileBound = std::max<std::int64_t>(std::int64_t{16} << 20,
                                                           std::int64_t{12} * picture.width * picture.height);
    if (tileWidth == 0 || tileHeight == 0 || tileRowBytes <= 0 || tileBytes < tileRowBytes * tmsize_t(tileHeight) ||
        tileBytes > tileBound)
      fail();
    std::vector<std::uint16_t> tile(static_cast<std::size_t>(tileBytes) / 2 + 8);
    auto* bytes = reinterpret_cast<unsigned char*>(tile.data());
    const auto width = static_cast<std::uint32_t>(picture.width);
    const auto height = static_cast<std::uint32_t>(picture.height);
    for (std::uint32_t top = 0; top < height; top += tileHeight) {
      for (std::uint32_t left = 0; left < width; left += tileWidth) {
        if (TIFFReadTile(tiff, bytes, left, top, 0, 0) < 0 || !channel_.firstError.empty()) fail();
        const auto count = static_cast<std::int32_t>(std::min(tileWidth, width - left));
        for (std::uint32_t r = 0; r < tileHeight && top + r < height; ++r) {
          convertRow(bytes + tmsize_t(r) * tileRowBytes, picture.row(static_cast<std::int32_t>(top + r)) + left, count,
                     layout);
        }
      }
    }
  }

  // Data that lies past the end of the file is refused before any pixel is
  // decoded, so that a short file never costs the picture's memory.
  void checkStripsInFile() const {
    TIFF* tiff = tiff_.get();
    const std::uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const auto size = static_cast<std::uint64_t>(file_.size());
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
      const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, i);
      if (offset > size || bytes > size - offset)
        throw EReadError("TIFF image data lies past the end of the file");
    }
  }

  std::optional<Resolution> resolution() const {
    TIFF* tiff = tiff_.get();
    float x = 0;
    float y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y)) return std::nullopt;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (!(x > 0) || !(y > 0) || (unit != RESUNIT_INCH && unit != RESUNIT_CENTIMETER)) return std::nullopt;
    return Resolution{x, y, unit == RESUNIT_INCH ? ResolutionUnit::Inch : ResolutionUnit::Centimetre};
  }

  ByteSource& file_;
  Limits limits_;
  tiff_io::Channel channel_;
  tiff_io::Handle tiff_;
  int pages_ = 0;
};

}  // namespace

std::unique_ptr<ScanReader> openTiff(ByteSource& file, const Limits& limits) {
  return std::make_unique<TiffReader>(file, limits);
}

}  // namespace codecs
