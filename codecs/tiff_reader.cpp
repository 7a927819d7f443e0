#include "codecs/tiff_reader.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "codecs/errors.h"
#include "codecs/orientation.h"
#include "codecs/pixel_conversion.h"
#include "codecs/pixel_rows.h"
#include "codecs/tiff_io.h"

namespace codecs {
namespace {

constexpr char kind[] = "TIFF";

// The directory offsets of the TIFF files read last, by file: a batch opens
// a file once for each of its pages, which then finds its own page at once
// instead of following the chain of directories from its start every time.
class DirectoryRecord {
 public:
  static DirectoryRecord& held() {
    static DirectoryRecord* record = new DirectoryRecord;  // never destroyed: used until the very end
    return *record;
  }

  bool find(const FileIdentity& file, std::vector<std::uint64_t>& offsets) {
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(files_.begin(), files_.end(), [&](const auto& kept) { return kept.first == file; });
    if (found == files_.end()) return false;
    offsets = found->second;
    return true;
  }

  void keep(const FileIdentity& file, const std::vector<std::uint64_t>& offsets) {
    const std::lock_guard lock(mutex_);
    std::erase_if(files_, [&](const auto& kept) { return kept.first == file; });
    if (files_.size() == filesKept) files_.pop_front();
    files_.emplace_back(file, offsets);
  }

 private:
  // A few files in work at once, each of at most 65535 pages.
  static constexpr std::size_t filesKept = 16;
  std::mutex mutex_;
  std::deque<std::pair<FileIdentity, std::vector<std::uint64_t>>> files_;  // the oldest first
};

// A TIFF file's bytes as libtiff reads them, through the read procedure of
// its client handle: the file's own, but for the header's offset of the
// first directory, which may be set to any directory's, so that libtiff
// opens that page at once. libtiff's TIFFSetSubDirectory would open it too,
// but it follows the chain from the start again to number the directory, so
// that reading every page of a file in an opening of its own would cost the
// square of its pages. Only this view of the header changes: the file is
// never written, and its chain is checked for loops and bad offsets when it
// is first opened.
class HeaderView : public ByteSource {
 public:
  explicit HeaderView(ByteSource& file) : file_(file) {}
  std::int64_t size() const override { return file_.size(); }
  bool readsConcurrently() const override { return file_.readsConcurrently(); }
  void readAt(std::int64_t offset, void* into, std::int64_t size) override {
    file_.readAt(offset, into, size);
    const auto patchEnd = patchAt_ + static_cast<std::int64_t>(patch_.size());
    for (std::int64_t at = std::max(offset, patchAt_); at < std::min(offset + size, patchEnd); ++at)
      static_cast<unsigned char*>(into)[at - offset] = patch_[static_cast<std::size_t>(at - patchAt_)];
  }

  std::uint64_t firstDirectory() const { return first_; }
  // The first directory at `offset` from now on; 0 for the file's own.
  // Classic files hold it in 4 bytes at 4, BigTIFF ones in 8 at 8, in the
  // byte order that the header's first two bytes give.
  void firstDirectoryAt(std::uint64_t offset) {
    first_ = offset;
    patch_.clear();
    if (offset == 0) return;
    unsigned char header[4];
    file_.readAt(0, header, sizeof header);
    const bool little = header[0] == 'I';
    const bool big = (little ? header[2] | header[3] << 8 : header[2] << 8 | header[3]) == 43;
    const int bytes = big ? 8 : 4;
    patchAt_ = big ? 8 : 4;
    patch_.resize(static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i)
      patch_[static_cast<std::size_t>(little ? i : bytes - 1 - i)] = static_cast<unsigned char>(offset >> (8 * i));
  }

 private:
  ByteSource& file_;
  std::uint64_t first_ = 0;
  std::int64_t patchAt_ = 0;
  std::vector<unsigned char> patch_;
};

class TiffReader : public ScanReader {
 public:
  TiffReader(ByteSource& file, const Limits& limits)
      : file_(file), limits_(limits), view_(file), tiff_(tiff_io::Handle(nullptr, nullptr)) {
    channel_.input = &view_;
    // libtiff's own buffers (a strip, a tile) stay within what a picture may take.
    tiff_ = tiff_io::openForReading(channel_, limits.maxPixels * 4);
    if (!tiff_) fail();
    const std::optional<FileIdentity> identity = file.identity();
    if (identity && DirectoryRecord::held().find(*identity, offsets_)) {
      pages_ = static_cast<int>(offsets_.size());
      return;
    }
    pages_ = TIFFNumberOfDirectories(tiff_.get());
    // libtiff stops counting at a directory it cannot read, or at one whose
    // offset it has seen before (a loop): the last page counted must then
    // end the chain, or the file is broken.
    if (!channel_.firstError.empty()) fail();
    if (pages_ == 0 || !TIFFSetDirectory(tiff_.get(), static_cast<tdir_t>(pages_ - 1)) ||
        !TIFFLastDirectory(tiff_.get())) {
      if (channel_.firstError.empty()) channel_.firstError = channel_.firstWarning;
      if (channel_.firstError.empty()) channel_.firstError = "its chain of directories does not end";
      fail();
    }
    current_ = pages_ - 1;
    offsets_.assign(static_cast<std::size_t>(pages_), 0);
    if (identity) {
      findDirectories();
      DirectoryRecord::held().keep(*identity, offsets_);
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
    return shownPage({static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), resolution()},
                     turnOf(orientation()));
  }

  void decode(int index, const foundation::Surface& picture) override {
    const PageInfo info = page(index);
    if (picture.width != info.width || picture.height != info.height || picture.stride != picture.width)
      throw std::logic_error("TIFF page decoded into a picture of another shape");
    const int stored = orientation();
    const Turn turn = turnOf(stored);
    const std::optional<RowLayout> layout = rowLayout();
    const PageInfo storedSize = shownPage(info, turn);  // a transpose turned back
    const std::int32_t rows = bandRows(!layout, storedSize.height);
    if (layout) {
      decodeTurned(picture, turn, storedSize.width, storedSize.height, rows,
                   [&](const foundation::Surface& band, std::int32_t firstRow) {
                     decodeRows(band, firstRow, storedSize.height, *layout);
                   });
      return;
    }
    // libtiff's own conversion, set up once for the page. Asked for the
    // page's own orientation, it keeps the rows as stored.
    TIFFRGBAImage image{};
    char reason[1024] = "";
    constexpr int stopOnError = 1;
    if (!TIFFRGBAImageBegin(&image, tiff_.get(), stopOnError, reason)) {
      if (channel_.firstError.empty()) channel_.firstError = reason;
      fail();
    }
    const std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&image, TIFFRGBAImageEnd);
    image.req_orientation = static_cast<std::uint16_t>(stored);
    decodeTurned(picture, turn, storedSize.width, storedSize.height, rows,
                 [&](const foundation::Surface& band, std::int32_t firstRow) { decodeConverted(image, band, firstRow); });
  }

 private:
  // The page's Orientation, 1 (upright) when missing or not one of 1 to 8.
  int orientation() const {
    std::uint16_t value = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_ORIENTATION, &value);
    return value >= ORIENTATION_TOPLEFT && value <= ORIENTATION_LEFTBOT ? value : ORIENTATION_TOPLEFT;
  }

  // The rows a band of a transposed page holds: strips are read a few dozen
  // rows at a time, tiles a row of tiles at a time. libtiff's conversion
  // decodes a strip from its start for any of its rows, so its bands are
  // whole strips, as many as make a few dozen rows.
  std::int32_t bandRows(bool converted, std::int32_t pageHeight) const {
    constexpr std::int64_t fewRows = 64;
    TIFF* tiff = tiff_.get();
    if (TIFFIsTiled(tiff)) return static_cast<std::int32_t>(std::min<std::uint32_t>(tileHeight(), INT32_MAX));
    if (!converted) return fewRows;
    std::uint32_t stripRows = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &stripRows);
    const std::int64_t strip = std::clamp<std::int64_t>(stripRows, 1, std::max(pageHeight, 1));
    return static_cast<std::int32_t>(std::min<std::int64_t>((fewRows + strip - 1) / strip * strip, pageHeight));
  }

  // The page's rows from firstRow on that fill `band`, through libtiff's
  // conversion. ABGR words in libtiff's terms are R, G, B, A bytes in
  // memory, as the picture's.
  void decodeConverted(TIFFRGBAImage& image, const foundation::Surface& band, std::int32_t firstRow) {
    image.row_offset = firstRow;
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, reinterpret_cast<std::uint32_t*>(band.bits), static_cast<std::uint32_t>(band.width),
                          static_cast<std::uint32_t>(band.height)) ||
        !channel_.firstError.empty()) {
      fail();
    }
    for (std::int32_t y = 0; y < band.height; ++y) layPremultipliedAlphaOverWhite(band.row(y), band.width);
  }

  [[noreturn]] void fail() const {
    const std::string reason = channel_.firstError.empty() ? "unreadable" : channel_.firstError;
    throw EInvalidGraphic("TIFF image is not valid: " + reason);
  }

  // Each page's directory offset, found in one pass along the chain, for a
  // file that is opened again: a page is then reached at once. A directory
  // that does not read leaves its offset and the next one's unknown (0).
  void findDirectories() {
    TIFF* tiff = tiff_.get();
    bool reached = TIFFSetDirectory(tiff, 0);
    for (int page = 0; page < pages_; ++page) {
      if (!reached) reached = TIFFSetDirectory(tiff, static_cast<tdir_t>(page));
      if (reached) offsets_[static_cast<std::size_t>(page)] = TIFFCurrentDirOffset(tiff);
      current_ = reached ? page : -1;
      if (page + 1 < pages_) reached = reached && TIFFReadDirectory(tiff);
    }
    channel_.firstError.clear();
    channel_.firstWarning.clear();
  }

  // The next page is the next directory along the chain. Any other whose
  // offset is known is opened anew over the file with that offset as the
  // first directory's, and libtiff reads only that directory
  // (TIFFSetSubDirectory would follow the chain from its start to number it,
  // on each opening). Only a page whose offset is not known yet is found by
  // its number along the chain.
  void select(int index) {
    if (index < 0 || index >= pages_) throw std::out_of_range("no such TIFF page");
    channel_.firstError.clear();
    if (current_ == index) return;
    const int from = std::exchange(current_, -1);
    std::uint64_t& offset = offsets_[static_cast<std::size_t>(index)];
    bool reached = false;
    if (from >= 0 && index == from + 1) {
      reached = TIFFReadDirectory(tiff_.get());
    } else if (offset != 0) {
      reached = reopen(offset);
    } else {
      reached = (view_.firstDirectory() == 0 || reopen(0)) && TIFFSetDirectory(tiff_.get(), static_cast<tdir_t>(index));
    }
    if (!reached) fail();
    offset = TIFFCurrentDirOffset(tiff_.get());
    current_ = index;
  }

  // libtiff's handle anew, with the first directory at `offset` (0: the
  // file's own).
  bool reopen(std::uint64_t offset) {
    tiff_.reset();
    view_.firstDirectoryAt(offset);
    channel_.offset = 0;  // libtiff reads the header from where the file stands
    tiff_ = tiff_io::openForReading(channel_, limits_.maxPixels * 4);
    return tiff_ != nullptr;
  }

  // Grey, palette and RGB samples, with or without alpha, are read a row at
  // a time, or a tile at a time, straight into the picture: libtiff's own
  // conversion holds a whole strip decoded, as large as the page in a file of
  // one strip, and does not round every 16-bit value (grey with alpha, the
  // entries of a colour map), which are all rounded here. Separate planes
  // and JPEG data, YCbCr, CMYK and the rest go through libtiff's conversion.
  struct RowLayout {
    int bits = 0;
    int channels = 1;  // 1 grey or palette, 3 RGB
    int samples = 1;   // a pixel's: its channels and perhaps one more, alpha or not
    bool alpha = false;
    bool premultiplied = false;
    bool minIsWhite = false;
    std::vector<foundation::PixelWord> palette;  // for a palette: each index's colour
  };

  // The photometric interpretation. Without the tag, one sample (and an
  // extra one) is min-is-black, as libtiff's conversion takes it, and three
  // or more are RGB, as that conversion means to: libtiff's directory reader
  // has by then declared every sample after the first an extra one, which
  // would read an RGB page as the grey of its red.
  std::uint16_t photometric() const {
    TIFF* tiff = tiff_.get();
    std::uint16_t photometric = 0, samples = 0;
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return photometric;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    return samples <= 2 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
  }

  std::optional<RowLayout> rowLayout() const {
    TIFF* tiff = tiff_.get();
    std::uint16_t bits = 0, samples = 0, planar = 0, compression = 0, extraCount = 0;
    const std::uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    const std::uint16_t interpretation = photometric();
    if (planar != PLANARCONFIG_CONTIG || compression == COMPRESSION_JPEG ||
        compression == COMPRESSION_OJPEG)
      return std::nullopt;
    RowLayout layout;
    layout.bits = bits;
    layout.minIsWhite = interpretation == PHOTOMETRIC_MINISWHITE;
    const bool grey = interpretation == PHOTOMETRIC_MINISBLACK || layout.minIsWhite;
    const bool palette = interpretation == PHOTOMETRIC_PALETTE;
    layout.channels = interpretation == PHOTOMETRIC_RGB ? 3 : grey || palette ? 1 : 0;
    if (layout.channels == 0 || samples < layout.channels || samples > layout.channels + 1) return std::nullopt;
    // One extra sample is alpha as libtiff takes it: an unspecified one only
    // after three colours.
    layout.samples = samples;
    if (samples == layout.channels + 1) {
      if (extraCount < 1) return std::nullopt;
      layout.alpha = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA ||
                     (extraTypes[0] == EXTRASAMPLE_UNSPECIFIED && samples > 3);
      layout.premultiplied = extraTypes[0] != EXTRASAMPLE_UNASSALPHA;
    }
    const bool low = bits == 1 || bits == 2 || bits == 4;
    if (!(bits == 8 || bits == 16 || (low && samples == 1))) return std::nullopt;
    if (palette) {
      if (bits == 16) return std::nullopt;
      layout.palette = paletteOf(bits);
      if (layout.palette.empty()) return std::nullopt;
    }
    return layout;
  }

  // The colour map as words. Like libtiff, a map whose entries all fit in 8
  // bits is taken as an old-style map of 8-bit values.
  std::vector<foundation::PixelWord> paletteOf(int bits) const {
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    if (!TIFFGetField(tiff_.get(), TIFFTAG_COLORMAP, &red, &green, &blue)) return {};
    const std::size_t entries = std::size_t{1} << bits;
    bool eightBits = true;
    for (std::size_t i = 0; i < entries; ++i) eightBits = eightBits && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    const auto eight = [eightBits](std::uint32_t v) { return eightBits ? v : roundTo8Bits(v); };
    std::vector<foundation::PixelWord> palette(entries);
    for (std::size_t i = 0; i < entries; ++i)
      palette[i] = eight(red[i]) | eight(green[i]) << 8 | eight(blue[i]) << 16 | foundation::opaqueBits;
    return palette;
  }

  // One row of `count` pixels of samples, from its first byte, into target.
  template <int bits>
  static void convertRow(const unsigned char* row, foundation::PixelWord* target, std::int32_t count,
                         const RowLayout& layout) {
    const auto* deep = reinterpret_cast<const std::uint16_t*>(row);  // in the machine's byte order
    constexpr std::uint32_t top = (1u << bits) - 1;
    // Sample k of the row as it is stored, and scaled to 8 bits.
    const auto stored = [&](std::size_t k) -> std::uint32_t {
      if constexpr (bits == 16) {
        return deep[k];
      } else if constexpr (bits == 8) {
        return row[k];
      } else {
        return row[k * bits / 8] >> (8 - bits - k * bits % 8) & top;
      }
    };
    const auto eight = [&](std::size_t k) -> std::uint32_t {
      if constexpr (bits == 16) {
        return roundTo8Bits(deep[k]);
      } else {
        return stored(k) * 255 / top;
      }
    };
    const auto samples = static_cast<std::size_t>(layout.samples);
    if constexpr (bits == 8) {
      // The common scan: red, green, blue bytes, converted in bulk.
      if (layout.palette.empty() && layout.channels == 3 && !layout.alpha && samples == 3)
        return wordsFromStoredPixels(row, target, count, StoredPixel{.bytes = 3, .red = 0, .green = 1, .blue = 2});
    }
    const std::uint32_t flip = layout.minIsWhite ? 0xFF : 0;
    for (std::int32_t x = 0; x < count; ++x) {
      const std::size_t k = static_cast<std::size_t>(x) * samples;
      foundation::PixelWord word;
      if (!layout.palette.empty()) {
        word = layout.palette[stored(k)];
      } else if (layout.channels == 3) {
        word = eight(k) | eight(k + 1) << 8 | eight(k + 2) << 16 | foundation::opaqueBits;
      } else {
        word = (eight(k) ^ flip) * 0x010101u | foundation::opaqueBits;
      }
      if (layout.alpha) word = (word & 0xFFFFFFu) | eight(k + layout.channels) << 24;
      target[x] = word;
    }
    if (!layout.alpha) return;
    if (layout.premultiplied) {
      layPremultipliedAlphaOverWhite(target, count);
    } else {
      layStraightAlphaOverWhite(target, count);
    }
  }

  static void convert(const unsigned char* row, foundation::PixelWord* target, std::int32_t count,
                      const RowLayout& layout) {
    switch (layout.bits) {
      case 1: return convertRow<1>(row, target, count, layout);
      case 2: return convertRow<2>(row, target, count, layout);
      case 4: return convertRow<4>(row, target, count, layout);
      case 8: return convertRow<8>(row, target, count, layout);
      default: return convertRow<16>(row, target, count, layout);
    }
  }

  // The rows from firstRow on that fill `band`, of a page `pageHeight` tall.
  void decodeRows(const foundation::Surface& band, std::int32_t firstRow, std::int32_t pageHeight,
                  const RowLayout& layout) {
    TIFF* tiff = tiff_.get();
    if (TIFFIsTiled(tiff)) return decodeTiles(band, firstRow, pageHeight, layout);
    // 16-bit samples are read as words: the buffer is allocated as words.
    std::vector<std::uint16_t> row(static_cast<std::size_t>(TIFFScanlineSize64(tiff)) / 2 + 8);
    auto* bytes = reinterpret_cast<unsigned char*>(row.data());
    for (std::int32_t y = 0; y < band.height; ++y) {
      if (TIFFReadScanline(tiff, bytes, static_cast<std::uint32_t>(firstRow + y), 0) < 0 || !channel_.firstError.empty())
        fail();
      convert(bytes, band.row(y), band.width, layout);
    }
  }

  std::uint32_t tileHeight() const {
    std::uint32_t height = 0;
    TIFFGetField(tiff_.get(), TIFFTAG_TILELENGTH, &height);
    return height;
  }

  // Each tile is decoded once and its rows, clipped to the page, converted
  // into their place in the band, which starts at a row of tiles and holds
  // whole rows of them (but for the page's last).
  void decodeTiles(const foundation::Surface& band, std::int32_t firstRow, std::int32_t pageHeight,
                   const RowLayout& layout) {
    TIFF* tiff = tiff_.get();
    std::uint32_t tileWidth = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    const std::uint32_t tileRows = tileHeight();
    const tmsize_t tileRowBytes = TIFFTileRowSize(tiff);
    const tmsize_t tileBytes = TIFFTileSize(tiff);
    // A tile may be larger than its page, but its buffer stays within a
    // bound of the page's own size, whatever the header declares.
    const std::int64_t tileBound = std::max<std::int64_t>(std::int64_t{16} << 20,
                                                           std::int64_t{12} * band.width * pageHeight);
    if (tileWidth == 0 || tileRows == 0 || tileRowBytes <= 0 || tileBytes < tileRowBytes * tmsize_t(tileRows) ||
        tileBytes > tileBound)
      fail();
    std::vector<std::uint16_t> tile(static_cast<std::size_t>(tileBytes) / 2 + 8);
    auto* bytes = reinterpret_cast<unsigned char*>(tile.data());
    const auto width = static_cast<std::uint32_t>(band.width);
    const auto first = static_cast<std::uint32_t>(firstRow);
    const auto end = first + static_cast<std::uint32_t>(band.height);
    for (std::uint32_t top = first; top < end; top += tileRows) {
      for (std::uint32_t left = 0; left < width; left += tileWidth) {
        if (TIFFReadTile(tiff, bytes, left, top, 0, 0) < 0 || !channel_.firstError.empty()) fail();
        const auto count = static_cast<std::int32_t>(std::min(tileWidth, width - left));
        for (std::uint32_t r = 0; r < tileRows && top + r < end; ++r) {
          convert(bytes + tmsize_t(r) * tileRowBytes, band.row(static_cast<std::int32_t>(top + r - first)) + left, count,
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
  HeaderView view_;
  tiff_io::Channel channel_;
  tiff_io::Handle tiff_;
  int pages_ = 0;
  std::vector<std::uint64_t> offsets_;  // by page
  int current_ = 0;                     // the page whose directory is read, -1 for none
};

}  // namespace

std::unique_ptr<ScanReader> openTiff(ByteSource& file, const Limits& limits) {
  return std::make_unique<TiffReader>(file, limits);
}

}  // namespace codecs
