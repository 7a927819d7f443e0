#include "codecs/png_reader.h"

#include <spng.h>

#include <cstring>
#include <vector>

#include "codecs/errors.h"
#include "codecs/pixel_conversion.h"

namespace codecs {
namespace {

constexpr char kind[] = "PNG";

// Ancillary chunks are held in memory while the file is read: this bounds them.
constexpr std::size_t maxChunkBytes = std::size_t{16} << 20;
constexpr std::size_t maxChunkCache = std::size_t{64} << 20;

// The reader's place in the file, for libspng's stream.
struct Stream {
  ByteSource* file;
  std::uint64_t offset = 0;
};

int readStream(spng_ctx*, void* user, void* into, std::size_t length) noexcept {
  auto& stream = *static_cast<Stream*>(user);
  const std::int64_t got = readUpTo(*stream.file, stream.offset, into, length);
  if (got < 0) return SPNG_IO_ERROR;
  stream.offset += static_cast<std::uint64_t>(got);
  return static_cast<std::size_t>(got) == length ? 0 : SPNG_IO_EOF;
}

[[noreturn]] void fail(int error) {
  if (error == SPNG_IO_EOF) throw EReadError("PNG file ends early");
  throw EInvalidGraphic(std::string("PNG image is not valid: ") + spng_strerror(error));
}

void check(int error) {
  if (error != 0) fail(error);
}

// Where the pixels of each pass of Adam7 interlacing begin and how far apart
// they are, in a row.
constexpr int passStart[7] = {0, 4, 0, 2, 0, 1, 0};
// In a row of 10 pixels, pass 3 starts at 2 with step 4 and so holds pixels 2 and 6.
constexpr int passStep[7] = {8, 8, 4, 4, 2, 2, 1};

class PngReader : public ScanReader {
 public:
  // The stream and the chunk limits are set before the first call that reads the file. If a check
  // throws here, owned_ is already built and frees the context.
  PngReader(ByteSource& file, const Limits& limits) : stream_{&file}, owned_(spng_ctx_new(0), spng_ctx_free) {
    context_ = owned_.get();
    if (context_ == nullptr) throw std::bad_alloc();
    spng_set_png_stream(context_, readStream, &stream_);
    spng_set_chunk_limits(context_, maxChunkBytes, maxChunkCache);
    check(spng_get_ihdr(context_, &header_));
    checkDimensions(header_.width, header_.height, limits, kind);
    spng_phys phys{};
    constexpr int perMetre = 1;
    if (spng_get_phys(context_, &phys) == 0 && phys.unit_specifier == perMetre)
      resolution_ = resolutionFromPixelsPerMetre(phys.ppu_x, phys.ppu_y);
  }

  int pageCount() const override { return 1; }

  PageInfo page(int) override {
    return {static_cast<std::int32_t>(header_.width), static_cast<std::int32_t>(header_.height), resolution_};
  }

  void decode(int, const foundation::Surface& picture) override {
    const bool deep = header_.bit_depth == 16;
    const bool interlaced = header_.interlace_method != 0;
    if (!deep && !interlaced && picture.stride == picture.width) return decodeWhole(picture);
    check(spng_decode_image(context_, nullptr, 0, deep ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8,
                            SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
    const auto width = static_cast<std::size_t>(picture.width);
    std::vector<std::uint16_t> deepRow(deep ? width * 4 : 0);
    for (;;) {
      spng_row_info row{};
      int error = spng_get_row_info(context_, &row);
      if (error == SPNG_EOI) break;
      check(error);
      foundation::PixelWord* target = picture.row(static_cast<std::int32_t>(row.row_num));
      error = deep ? spng_decode_row(context_, deepRow.data(), width * 8) : spng_decode_row(context_, target, width * 4);
      if (error != 0 && error != SPNG_EOI) fail(error);
      if (deep) {
        // Each pass writes only its own pixels of the row.
        const int pass = interlaced ? row.pass : 6;
        for (std::size_t x = passStart[pass]; x < width; x += passStep[pass]) {
          const std::uint16_t* p = &deepRow[x * 4];
          target[x] = roundTo8Bits(p[0]) | roundTo8Bits(p[1]) << 8 | roundTo8Bits(p[2]) << 16 |
                      roundTo8Bits(p[3]) << 24;
        }
      }
      if (!interlaced) layStraightAlphaOverWhite(target, picture.width);
      if (error == SPNG_EOI) break;
    }
    if (interlaced) {
      for (std::int32_t y = 0; y < picture.height; ++y) layStraightAlphaOverWhite(picture.row(y), picture.width);
    }
    readToTheEnd();
  }

 private:
  // Rows of 8 bits or fewer, one after the other, as libspng decodes them
  // fastest: into the picture at once.
  void decodeWhole(const foundation::Surface& picture) {
    const std::size_t bytes = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4;
    check(spng_decode_image(context_, picture.bits, bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS));
    readToTheEnd();  // before asking for tRNS, which would read on and hide a fault
    spng_trns transparency{};
    const bool alpha = header_.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                       header_.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                       spng_get_trns(context_, &transparency) == 0;
    for (std::int32_t y = 0; alpha && y < picture.height; ++y) layStraightAlphaOverWhite(picture.row(y), picture.width);
  }

  // The chunks after the image, up to IEND, are read and their CRCs checked
  // (the last image data's among them), as libpng does.
  void readToTheEnd() { check(spng_decode_chunks(context_)); }

  // The context keeps a pointer to this member, so it is declared before owned_ and thus destroyed
  // after it.
  Stream stream_;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> owned_;
  spng_ctx* context_;
  spng_ihdr header_{};
  std::optional<Resolution> resolution_;
};

}  // namespace

std::unique_ptr<ScanReader> openPng(ByteSource& file, const Limits& limits) {
  return std::make_unique<PngReader>(file, limits);
}

}  // namespace codecs
