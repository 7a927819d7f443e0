/*
 * Turns per-pixel functions into encoded PNG and TIFF files and word pictures into JPEG files,
 * then decodes files back into words for comparison. Samples for PNG and TIFF go through one bit
 * packer, so a single sample function can describe a picture in either format. TIFF data passes
 * through a temporary file in both directions, while PNG and JPEG stay in memory. Two functions
 * patch finished JPEG bytes and one restores the checksum of an edited PNG chunk. Decoding goes
 * either through the codecs' own reader or straight through libtiff, libpng and TurboJPEG, and
 * both routes yield the same word type. Failures reported by the libraries mostly surface as
 * std::runtime_error.
 */
#include "scan_files.h"

#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "codecs/memory_source.h"

namespace scan_files {

// Red sits in the lowest byte and the top byte is always 0xFF, so rgb(1, 2, 3) is 0xFF030201. Each
// argument must be at most 255, as a larger one spills into the next channel.
foundation::PixelWord rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16 | 0xFF000000u; }

// Calls pixel once per position, row by row from the top. The cast to size_t comes before the
// multiplication so that a large picture does not overflow 32 bits.
Words wordsOf(std::int32_t width, std::int32_t height,
              const std::function<foundation::PixelWord(std::int32_t, std::int32_t)>& pixel) {
  Words words{width, height, std::vector<foundation::PixelWord>(std::size_t(width) * height)};
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) words.pixels[std::size_t(y) * width + x] = pixel(x, y);
  return words;
}

namespace {

// libpng hands over its output in pieces of its own choosing, so each is appended. The io pointer
// is the Bytes object that pngFile registers with png_set_write_fn.
void appendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<Bytes*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + length);
}

// Packs one row of samples MSB first, big-endian for 16 bits, as PNG and TIFF store them.
Bytes packedRow(std::int32_t y, std::int32_t width, int channels, int bits, const SampleFunction& sample) {
  // Rounds the row up to whole bytes: 5 pixels of one 2-bit channel are 10 bits, so (10 + 7) / 8
  // gives 2 bytes. The vector starts zeroed, which the |= for small samples relies on and which
  // leaves the padding bits zero.
  Bytes row(std::size_t((std::int64_t{width} * channels * bits + 7) / 8));
  std::int64_t bit = 0;
  for (std::int32_t x = 0; x < width; ++x) {
    for (int c = 0; c < channels; ++c, bit += bits) {
      const std::uint32_t value = sample(x, y, c);
      if (bits == 16) {
        row[bit / 8] = value >> 8;
        row[bit / 8 + 1] = value & 0xFF;
      } else if (bits == 8) {
        row[bit / 8] = value;
      } else {
        // Places the sample below those already in the byte: the second 2-bit sample has bit == 2,
        // so it shifts by 8 - 2 - 2 = 4 and a value of 3 becomes 0x30. Values must fit in their
        // bits or they overwrite earlier neighbours, and the depth must divide 8 so that no sample
        // straddles two bytes.
        row[bit / 8] |= value << (8 - bits - bit % 8);
      }
    }
  }
  return row;
}

// libtiff takes 16-bit samples in the machine's byte order.
Bytes inMachineOrder(Bytes row, int bits) {
  // packedRow writes the high byte first, so only a little-endian machine has to swap the pairs;
  // other depths pass through unchanged.
  if (bits == 16 && std::endian::native == std::endian::little) {
    for (std::size_t i = 0; i + 1 < row.size(); i += 2) std::swap(row[i], row[i + 1]);
  }
  return row;
}

// Samples per pixel for an IHDR colour type. Grey and palette pictures take the default of one, a
// palette sample being an index.
int pngChannels(int colourType) {
  switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

}  // namespace

namespace {

// A new file in the temporary folder holding the bytes; the caller removes it.
std::string temporaryFile(const Bytes& bytes) {
  // An empty TMPDIR counts as unset.
  const char* folder = std::getenv("TMPDIR");
  std::string path = std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") + "/scan-XXXXXX";
  // mkstemp replaces the X characters in place, so path names the real file only after this call.
  const int fd = mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("no temporary file");
  // A short write counts as a failure. Empty input writes zero bytes and succeeds, which tiffFile
  // uses to reserve a name.
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  if (!written) throw std::runtime_error("the temporary file cannot be written");
  return path;
}

}  // namespace

// Fills in the common fields; palette, paletteAlpha and pixelsPerMetre stay empty, and a caller
// sets them on the result before pngFile.
PngLayout pngLayout(std::int32_t width, std::int32_t height, int colourType, int bitDepth, SampleFunction sample,
                    bool interlaced) {
  PngLayout layout;
  layout.width = width;
  layout.height = height;
  layout.colourType = colourType;
  layout.bitDepth = bitDepth;
  layout.interlaced = interlaced;
  layout.sample = std::move(sample);
  return layout;
}

// The fields without a parameter, such as colourMap, resolution, orientation and bigEndian, keep
// their defaults until the caller changes them on the result.
TiffPage tiffPage(std::int32_t width, std::int32_t height, int samples, int bits, int photometric, int compression,
                  SampleFunction sample, bool tiled) {
  TiffPage page;
  page.width = width;
  page.height = height;
  page.samples = samples;
  page.bits = bits;
  page.photometric = photometric;
  page.compression = compression;
  page.tiled = tiled;
  page.sample = std::move(sample);
  return page;
}

Bytes pngFile(const PngLayout& layout) {
  Bytes bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed");
  png_set_write_fn(png, &bytes, appendPng, nullptr);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (const auto& entry : layout.palette) palette.push_back({entry[0], entry[1], entry[2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!layout.paletteAlpha.empty())
    png_set_tRNS(png, info, layout.paletteAlpha.data(), static_cast<int>(layout.paletteAlpha.size()), nullptr);
  if (layout.pixelsPerMetre) png_set_pHYs(png, info, *layout.pixelsPerMetre, *layout.pixelsPerMetre, PNG_RESOLUTION_METER);
  // Writes the chunks that precede the pixels from what info holds by now, so palette,
  // transparency and density have to be set above.
  png_write_info(png, info);
  std::vector<Bytes> rows;
  std::vector<png_bytep> pointers;
  // The whole picture is packed before writing because png_write_image takes pointers to every
  // row, and for Adam7 it goes over the rows once per pass.
  for (std::int32_t y = 0; y < layout.height; ++y)
    rows.push_back(packedRow(y, layout.width, pngChannels(layout.colourType), layout.bitDepth, layout.sample));
  for (Bytes& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

Bytes tiffFile(const std::vector<TiffPage>& pages) {
  const std::string path = temporaryFile({});
  // Byte order and BigTIFF belong to the file rather than to a page, so the first page decides and
  // the flags of later pages are ignored.
  const bool bigEndian = !pages.empty() && pages.front().bigEndian;
  const bool bigTiff = !pages.empty() && pages.front().bigTiff;
  {
    // In libtiff's modes "b" and "l" choose big- or little-endian and "8" chooses BigTIFF, so
    // "wb8" is a big-endian BigTIFF; the "b" does not mean binary as in fopen.
    const std::string mode = std::string(bigEndian ? "wb" : "wl") + (bigTiff ? "8" : "");
    std::unique_ptr<TIFF, void (*)(TIFF*)> handle(TIFFOpen(path.c_str(), mode.c_str()), TIFFClose);
    TIFF* tiff = handle.get();
    if (tiff == nullptr) throw std::runtime_error("libtiff refused to write");
    for (const TiffPage& page : pages) {
      TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
      TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
      TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samples);
      TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bits);
      if (page.photometric >= 0) TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
      if (page.orientation != 0) TIFFSetField(tiff, TIFFTAG_ORIENTATION, page.orientation);
      if (page.extraSample >= 0) {
        // libtiff expects a count and a pointer to 16-bit values for this tag, so the int is
        // narrowed into a variable whose address can be passed.
        const std::uint16_t type = static_cast<std::uint16_t>(page.extraSample);
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &type);
      }
      TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
      TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      // This tag belongs to the JPEG codec and is known to libtiff only once the compression has
      // been set.
      if (page.compression == COMPRESSION_JPEG) TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
      if (!page.colourMap.empty()) {
        // Splits the map into three equal runs: 768 entries for 8 bits give n = 256, with green
        // starting at 256 and blue at 512. libtiff reads 1 << bits entries from each pointer, so
        // the map must have the full size and BITSPERSAMPLE must be set first.
        const std::size_t n = page.colourMap.size() / 3;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, page.colourMap.data(), page.colourMap.data() + n,
                     page.colourMap.data() + 2 * n);
      }
      if (page.resolution) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, *page.resolution);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, *page.resolution);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, page.resolutionUnit);
      }
      if (page.tiled) {
        // TIFF requires tile sides to be multiples of 16, so this is the smallest tile and even
        // small pictures span several.
        constexpr std::uint32_t tile = 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
        // Computed from the tile sides, sample count and depth, so those tags must be set before
        // it.
        const tmsize_t tileBytes = TIFFTileSize(tiff);
        for (std::uint32_t ty = 0; ty < std::uint32_t(page.height); ty += tile) {
          for (std::uint32_t tx = 0; tx < std::uint32_t(page.width); tx += tile) {
            Bytes data(static_cast<std::size_t>(tileBytes));
            const std::size_t rowBytes = data.size() / tile;
            for (std::uint32_t y = 0; y < tile; ++y) {
              // packedRow is given row 0 and a tile-wide row; the lambda ignores that row number
              // and uses the captured y, shifting both coordinates to the tile's place on the
              // page.
              const SampleFunction inTile = [&](std::int32_t x, std::int32_t, int c) -> std::uint32_t {
                const std::uint32_t px = tx + x, py = ty + y;
                // Tiles are stored at full size, so positions beyond the page are filled with 0.
                // On a page 20 wide, the tile at tx = 16 has 4 real columns and 12 of padding.
                return px < std::uint32_t(page.width) && py < std::uint32_t(page.height) ? page.sample(px, py, c) : 0;
              };
              const Bytes row = inMachineOrder(packedRow(0, tile, page.samples, page.bits, inTile), page.bits);
              std::memcpy(data.data() + y * rowBytes, row.data(), row.size());
            }
            TIFFWriteTile(tiff, data.data(), tx, ty, 0, 0);
          }
        }
      } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.rowsPerStrip);
        for (std::int32_t y = 0; y < page.height; ++y) {
          Bytes row = inMachineOrder(packedRow(y, page.width, page.samples, page.bits, page.sample), page.bits);
          TIFFWriteScanline(tiff, row.data(), y, 0);
        }
      }
      // Ends this page and begins an empty directory, which is why the loop sets the tags afresh
      // for each page.
      if (!TIFFWriteDirectory(tiff)) throw std::runtime_error("libtiff failed to write a page");
    }
  }
  // The handle's scope has closed, so TIFFClose has flushed everything before the file is read
  // back.
  std::ifstream file(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return bytes;
}

Bytes jpegFile(const Words& picture, JpegKind kind) {
  std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
  Bytes source;
  int format = TJPF_RGBA;
  int subsampling = TJSAMP_420;
  // The four bytes of each word are taken as C, M, Y and K here instead of R, G, B and an ignored
  // alpha. Both formats use 4 bytes a pixel, so the row pitch below holds for either.
  if (kind == JpegKind::Cmyk) {
    format = TJPF_CMYK;
    subsampling = TJSAMP_444;
  }
  if (kind == JpegKind::Grey) subsampling = TJSAMP_GRAY;
  const auto* pixels = reinterpret_cast<const unsigned char*>(picture.pixels.data());
  // A null buffer with length 0 makes TurboJPEG allocate the output, which is then copied into
  // bytes and released with tjFree.
  unsigned char* out = nullptr;
  unsigned long length = 0;
  const int flags = kind == JpegKind::Progressive ? TJFLAG_PROGRESSIVE : 0;
  if (tjCompress2(encoder.get(), pixels, picture.width, picture.width * 4, picture.height, format, &out, &length,
                  subsampling, 90, flags) != 0)
    throw std::runtime_error(tjGetErrorStr2(encoder.get()));
  Bytes bytes(out, out + length);
  tjFree(out);
  return bytes;
}

Bytes withExif(const Bytes& jpeg, int orientation, std::optional<std::uint32_t> dotsPerInch) {
  // A little-endian TIFF block: IFD0 with Orientation, then XResolution,
  // YResolution and ResolutionUnit when given, the rationals after it.
  Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put16 = [&](unsigned v) { tiff.push_back(v & 0xFF); tiff.push_back(v >> 8 & 0xFF); };
  const auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) tiff.push_back(v >> 8 * i & 0xFF); };
  const unsigned entries = dotsPerInch ? 4 : 1;
  // Offset of the first rational from the start of the TIFF block: header, entry count, entries,
  // then the next-IFD offset. With four entries that is 8 + 2 + 48 + 4 = 62, and the second
  // rational follows at 70.
  const std::uint32_t rationals = 8 + 2 + 12 * entries + 4;
  put16(entries);
  // An entry is 12 bytes: tag, type, count and a 4-byte value field. A 16-bit value fills the
  // first half of that field, hence the zero after it. Entries must stay in ascending tag order.
  put16(0x0112); put16(3); put32(1); put16(orientation); put16(0);
  if (dotsPerInch) {
    // Type 5 is a rational of 8 bytes, too large for the value field, so the entry holds its
    // offset instead.
    put16(0x011A); put16(5); put32(1); put32(rationals);
    put16(0x011B); put16(5); put32(1); put32(rationals + 8);
    put16(0x0128); put16(3); put32(1); put16(2); put16(0);
  }
  // A next-IFD offset of zero ends the chain.
  put32(0);
  if (dotsPerInch) {
    put32(*dotsPerInch); put32(1);
    put32(*dotsPerInch); put32(1);
  }
  Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  // The segment length counts its own two bytes but not the marker. With orientation alone the
  // TIFF block has 26 bytes and the segment 36, so the length is 34.
  const std::size_t length = segment.size() - 2;
  segment[2] = length >> 8;
  segment[3] = length & 0xFF;
  // After SOI and the JFIF APP0 segment.
  const std::size_t at = 4 + (jpeg[4] << 8 | jpeg[5]);
  Bytes result(jpeg.begin(), jpeg.begin() + at);
  result.insert(result.end(), segment.begin(), segment.end());
  result.insert(result.end(), jpeg.begin() + at, jpeg.end());
  return result;
}

Bytes withJfifDensity(Bytes jpeg, int units, int x, int y) {
  // SOI, marker, length, the five-byte identifier and the version take 13 bytes, which puts the
  // units at 13 and the two big-endian densities after them; 300 is stored as 1, 44. The JFIF
  // segment must come directly after SOI.
  jpeg[13] = units;
  jpeg[14] = x >> 8;
  jpeg[15] = x & 0xFF;
  jpeg[16] = y >> 8;
  jpeg[17] = y & 0xFF;
  return jpeg;
}

Words turboJpegDecode(const Bytes& jpeg) {
  std::unique_ptr<void, int (*)(tjhandle)> decoder(tjInitDecompress(), tjDestroy);
  int width = 0, height = 0, subsampling = 0, colourSpace = 0;
  // The header gives the size first, because the pixel buffer must be allocated before decoding.
  tjDecompressHeader3(decoder.get(), jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colourSpace);
  Words words{width, height, std::vector<foundation::PixelWord>(std::size_t(width) * height)};
  if (tjDecompress2(decoder.get(), jpeg.data(), jpeg.size(), reinterpret_cast<unsigned char*>(words.pixels.data()),
                    width, width * 4, height, TJPF_RGBA, 0) != 0)
    throw std::runtime_error(tjGetErrorStr2(decoder.get()));
  return words;
}

namespace {

// libtiff over a file of its own holding the bytes, removed afterwards.
template <typename Use>
auto withLibtiff(const Bytes& bytes, Use use) {
  const std::string path = temporaryFile(bytes);
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), "r"), TIFFClose);
  // On POSIX an unlinked file stays readable through the open handle. Removing it before the check
  // means that a failed open leaves no file behind either.
  std::remove(path.c_str());
  if (!tiff) throw std::runtime_error("libtiff cannot open the file");
  return use(tiff.get());
}

}  // namespace

int libtiffPageCount(const Bytes& tiff) {
  return withLibtiff(tiff, [](TIFF* t) { return static_cast<int>(TIFFNumberOfDirectories(t)); });
}

// Pages count from 0, and a page that libtiff cannot select throws.
Words libtiffPage(const Bytes& tiff, int page) {
  return withLibtiff(tiff, [page](TIFF* t) {
    if (!TIFFSetDirectory(t, static_cast<tdir_t>(page))) throw std::runtime_error("no such page");
    std::uint32_t width = 0, height = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    Words words{std::int32_t(width), std::int32_t(height), std::vector<foundation::PixelWord>(std::size_t(width) * height)};
    // The plain RGBA reader puts the bottom row first, so the top-left origin is requested
    // explicitly. The final 1 makes libtiff stop at the first error, so a damaged page throws
    // instead of returning a partial picture.
    if (!TIFFReadRGBAImageOriented(t, width, height, words.pixels.data(), ORIENTATION_TOPLEFT, 1))
      throw std::runtime_error("libtiff cannot read the page");
    return words;  // R, G, B, A bytes in memory, as the readers give them
  });
}

Words libpngPicture(const Bytes& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) throw std::runtime_error(image.message);
  // The output format is chosen between the begin and finish calls; libpng then converts whatever
  // the file stores to 8-bit RGBA.
  image.format = PNG_FORMAT_RGBA;
  Words words{std::int32_t(image.width), std::int32_t(image.height),
              std::vector<foundation::PixelWord>(std::size_t(image.width) * image.height)};
  // A row stride of 0 means tightly packed rows, matching the layout of Words.
  if (!png_image_finish_read(&image, nullptr, words.pixels.data(), 0, nullptr)) throw std::runtime_error(image.message);
  return words;
}

Read readScan(codecs::ScanKind kind, const Bytes& bytes, std::int64_t maxPixels) {
  // Declared before the reader that is opened on it, so it is destroyed after that reader.
  codecs::MemorySource input(bytes);
  const std::unique_ptr<codecs::ScanReader> reader = codecs::openScan(kind, input, codecs::Limits{maxPixels});
  Read read;
  read.pages = reader->pageCount();
  for (int page = 0; page < read.pages; ++page) {
    const codecs::PageInfo info = reader->page(page);
    // The buffer is sized from the page's reported dimensions, and decode fills it through the
    // surface, which points into this vector. The picture is moved into the result afterwards, so
    // info and pictures share the page index.
    Words picture{info.width, info.height, std::vector<foundation::PixelWord>(std::size_t(info.width) * info.height)};
    reader->decode(page, picture.surface());
    read.info.push_back(info);
    read.pictures.push_back(std::move(picture));
  }
  return read;
}

// chunkStart is the offset of the chunk's length field, not of its type. The length is read from
// the file, so it must already be right and the whole chunk must lie within png.
void fixPngChunkCrc(Bytes& png, std::size_t chunkStart) {
  const std::uint32_t length = png[chunkStart] << 24 | png[chunkStart + 1] << 16 | png[chunkStart + 2] << 8 |
                               png[chunkStart + 3];
  // The checksum leaves out the length field, hence the 4 added to both start and size. For an
  // IHDR at offset 8 with 13 data bytes it covers 17 bytes from 12, and the result goes to 8 + 8 +
  // 13 = 29.
  const std::uint32_t crc = crc32(0, png.data() + chunkStart + 4, length + 4);
  const std::size_t at = chunkStart + 8 + length;
  for (int i = 0; i < 4; ++i) png[at + i] = crc >> (24 - 8 * i) & 0xFF;
}

}  // namespace scan_files
