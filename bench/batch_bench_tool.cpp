// Helpers of bench/batch_bench:
//   batch_bench_tool scans FOLDER COUNT SIZE   writes COUNT synthetic 24-bit scans of SIZE x SIZE
//   batch_bench_tool encode FROM TO png|jpeg|tiff
//                                              writes each BMP scan of FROM as a 24-bit PNG (zlib
//                                              level 6), a JPEG (quality 90) or an LZW TIFF into TO
//   batch_bench_tool decode FOLDER JOBS        decodes every PNG, JPEG and TIFF of FOLDER with its
//                                              library alone, JOBS files at a time, each job into a
//                                              buffer of its own: the floor of the batch's reading
//   batch_bench_tool steps PICTURE OUTPUT      times reading, analysis and writing of one picture;
//                                              a .tif OUTPUT is a Group 4 result, and a PNG or
//                                              JPEG PICTURE is also decoded by its library alone
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>
#include <spng.h>
#include <tiffio.h>
#include <turbojpeg.h>

#include <atomic>
#include <memory>
#include <thread>

#include "batch/batch_form.h"
#include "foundation/row_bands.h"
#include "codecs/bilevel_file.h"
#include "platform/picture.h"
#include "platform/pixels_of.h"
#include "codecs/bmp_writer.h"
#include "codecs/raster_headers.h"

namespace {

using Clock = std::chrono::steady_clock;

// A page under light that fades towards one corner, with dark strokes, so that
// the analysis finds weak cells; each scan shifted by its number.
bool writeScan(const QString& fileName, int size, int number) {
  // A BMP row is padded to a multiple of four bytes: at size 5, 15 bytes of pixels take 16. The
  // pixel loop fills only the first 3 * size bytes, so the padding keeps the zeros the row buffer
  // starts with.
  const auto rowBytes = static_cast<int>(codecs::raster_headers::paddedRowBytes(size, 24));
  const std::vector<char> headers = codecs::bitmapHeaders(size, size);
  const auto headersSize = static_cast<qint64>(headers.size());
  QFile out(fileName);
  if (!out.open(QIODevice::WriteOnly) || out.write(headers.data(), headersSize) != headersSize) return false;
  std::vector<char> row(static_cast<std::size_t>(rowBytes), 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Runs from 90 at the first pixel to at most 239, since x + y stays below 2 * size; the
      // grain of 0 to 15 added below then still fits a byte.
      const int light = 90 + 150 * (x + y) / (2 * size);
      // Strokes are 6 pixels wide and repeat every 120; of every 72 rows the first 24 have none.
      // Scan 0 has them at x = 0 to 5 and 120 to 125, scan 1 seven pixels further left, at 113 to
      // 118.
      const bool stroke = ((x + number * 7) / 3 % 40 < 2) && ((y / 24) % 3 != 0);
      const int red = stroke ? light / 4 : std::min(255, light + ((x * 13 ^ y * 7) & 15));
      char* pixel = row.data() + 3 * x;  // blue, green, red
      pixel[0] = static_cast<char>(red * 9 / 10);
      pixel[1] = static_cast<char>(red);
      pixel[2] = static_cast<char>(red);
    }
    if (out.write(row.data(), rowBytes) != rowBytes) return false;
  }
  // QFile buffers writes, so a full disk may show only here.
  return out.flush();
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// A picture's pixels as 24-bit PNG bytes at zlib level 6, libpng's default.
QByteArray pngBytes(const foundation::ConstSurface& pixels) {
  QByteArray bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) return {};
  png_set_write_fn(png, &bytes, appendBytes, nullptr);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, pixels.width, pixels.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_filler(png, 0, PNG_FILLER_AFTER);  // the rows are RGBX words
  for (std::int32_t y = 0; y < pixels.height; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(pixels.row(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

QByteArray jpegBytes(const foundation::ConstSurface& pixels) {
  std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
  unsigned char* out = nullptr;
  unsigned long length = 0;
  if (tjCompress2(encoder.get(), reinterpret_cast<const unsigned char*>(pixels.bits), pixels.width,
                  static_cast<int>(pixels.stride * 4), pixels.height, TJPF_RGBX, &out, &length, TJSAMP_420, 90, 0) != 0)
    return {};
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(length));
  tjFree(out);
  return bytes;
}

// A picture's pixels as a 24-bit TIFF, LZW-compressed, in strips of libtiff's default size.
bool writeLzwTiff(const foundation::ConstSurface& pixels, const QString& fileName) {
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(QFile::encodeName(fileName).constData(), "w"), TIFFClose);
  if (!tiff) return false;
  TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(pixels.width));
  TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(pixels.height));
  TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff.get(), 0));
  std::vector<unsigned char> row(static_cast<std::size_t>(pixels.width) * 3);
  for (std::int32_t y = 0; y < pixels.height; ++y) {
    const foundation::PixelWord* words = pixels.row(y);
    for (std::int32_t x = 0; x < pixels.width; ++x) {  // RGBX words, red in the low byte
      for (int k = 0; k < 3; ++k) row[std::size_t(x) * 3 + k] = static_cast<unsigned char>(words[x] >> (8 * k));
    }
    if (TIFFWriteScanline(tiff.get(), row.data(), static_cast<std::uint32_t>(y), 0) < 0) return false;
  }
  return true;
}

// Every BMP of `from` into `to` as PNG, JPEG or TIFF, the files shared out over the cores.
int encode(const QString& from, const QString& to, const QString& format) {
  QDir().mkpath(to);
  const QStringList names = QDir(from).entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::jthread> workers;
  for (int t = 0; t < foundation::availableCores(); ++t) {
    workers.emplace_back([&] {
      for (int i = next++; i < names.size(); i = next++) {
        platform::TPicture picture;
        picture.LoadFromFile(from + QLatin1Char('/') + names[i]);
        const foundation::ConstSurface pixels = platform::pixelsOf(picture.Bitmap());
        const QString base = to + QLatin1Char('/') + QFileInfo(names[i]).completeBaseName();
        if (format == QLatin1String("tiff")) {
          if (!writeLzwTiff(pixels, base + ".tif")) failed = true;
          continue;
        }
        const bool png = format == QLatin1String("png");
        const QByteArray bytes = png ? pngBytes(pixels) : jpegBytes(pixels);
        QFile out(base + (png ? ".png" : ".jpg"));
        if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) failed = true;
      }
    });
  }
  workers.clear();
  return failed ? 1 : 0;
}

// The library alone decoding a file's bytes into `pixels`, grown as needed
// and kept from file to file: what reading the scan is measured against.
// PNG and JPEG as the batch's readers ask for them (RGBA), a TIFF's strips
// as stored. False when the library fails.
bool decodeWithLibrary(const QString& picture, const QByteArray& bytes, std::vector<unsigned char>& pixels) {
  const QString extension = QFileInfo(picture).suffix().toLower();
  if (extension == QLatin1String("png")) {
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> png(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(png.get(), bytes.constData(), std::size_t(bytes.size()));
    std::size_t size = 0;
    if (spng_decoded_image_size(png.get(), SPNG_FMT_RGBA8, &size) != 0) return false;
    if (pixels.size() < size) pixels.resize(size);
    return spng_decode_image(png.get(), pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
  }
  if (extension == QLatin1String("jpg")) {
    std::unique_ptr<void, int (*)(tjhandle)> jpeg(tjInitDecompress(), tjDestroy);
    int width = 0, height = 0, subsampling = 0, colours = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (tjDecompressHeader3(jpeg.get(), data, bytes.size(), &width, &height, &subsampling, &colours) != 0) return false;
    if (pixels.size() < std::size_t(width) * height * 4) pixels.resize(std::size_t(width) * height * 4);
    return tjDecompress2(jpeg.get(), data, bytes.size(), pixels.data(), width, width * 4, height, TJPF_RGBA, 0) == 0;
  }
  if (extension == QLatin1String("tif")) {
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(QFile::encodeName(picture).constData(), "r"), TIFFClose);
    if (!tiff) return false;
    const auto stripSize = static_cast<std::size_t>(TIFFStripSize(tiff.get()));
    const tstrip_t strips = TIFFNumberOfStrips(tiff.get());
    if (pixels.size() < stripSize * strips) pixels.resize(stripSize * strips);
    for (tstrip_t strip = 0; strip < strips; ++strip) {
      if (TIFFReadEncodedStrip(tiff.get(), strip, pixels.data() + strip * stripSize, tmsize_t(stripSize)) < 0) return false;
    }
    return true;
  }
  return false;
}

QByteArray fileBytes(const QString& picture) {
  QFile file(picture);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Seconds the library alone takes to decode the file once it is read; 0 when it cannot.
double libraryDecodeSeconds(const QString& picture) {
  const QByteArray bytes = fileBytes(picture);
  std::vector<unsigned char> pixels;
  const auto start = Clock::now();
  return decodeWithLibrary(picture, bytes, pixels) ? secondsSince(start) : 0;
}

// Every scan of `folder` decoded, `jobs` workers each taking the next file,
// reading it as the batch does and decoding it into its own reused buffer.
int decodeAll(const QString& folder, int jobs) {
  const QStringList names = QDir(folder).entryList({QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.tif")},
                                                   QDir::Files, QDir::Name);
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < std::max(1, jobs); ++t) {
      workers.emplace_back([&] {
        std::vector<unsigned char> pixels;
        for (int i = next++; i < names.size(); i = next++) {
          const QString picture = folder + QLatin1Char('/') + names[i];
          const bool tiff = picture.endsWith(QLatin1String(".tif"));
          if (!decodeWithLibrary(picture, tiff ? QByteArray() : fileBytes(picture), pixels)) failed = true;
        }
      });
    }
  }
  if (failed || names.isEmpty()) std::fprintf(stderr, "decode: a file of %s could not be decoded\n", qPrintable(folder));
  return failed || names.isEmpty() ? 1 : 0;
}

int steps(const QString& picture, const QString& output) {
  settings::Settings s;
  s.level1 = "128";
  batch::BatchForm form;
  auto start = Clock::now();
  batch::BatchInput input(QFile::encodeName(picture).toStdString());
  form.open(input);
  const double read = secondsSince(start);
  start = Clock::now();
  settings::applyFields(form, s);
  settings::applyAnalysis(form, s, settings::GridUse::Fixed);
  const double analysis = secondsSince(start);
  if (!output.endsWith(QLatin1String(".tif"))) {
    start = Clock::now();
    form.save(QFile::encodeName(output).toStdString(), codecs::Existing::Replace);
    const double write = secondsSince(start);
    std::printf("one picture alone: read %.3f s, analysis %.3f s, write %.3f s\n", read, analysis, write);
    return 0;
  }
  start = Clock::now();
  codecs::BilevelFile result(codecs::BilevelFormat::Tiff);
  result.addPage(form.work().pixels(), form.objectColour(), form.work().resolution());
  const double encoding = secondsSince(start);
  start = Clock::now();
  result.saveAsNewFile(QFile::encodeName(output).toStdString(), codecs::Existing::Replace);
  const double write = secondsSince(start);
  std::printf("%s alone: read %.3f s, analysis %.3f s, Group 4 encoding %.3f s, write %.3f s", qPrintable(picture),
              read, analysis, encoding, write);
  if (const double library = libraryDecodeSeconds(picture); library > 0)
    std::printf("; its library alone decodes it in %.3f s", library);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "scans") == 0) {
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    const int size = std::atoi(argv[4]);
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
      if (!writeScan(QStringLiteral("%1/scan%2.bmp").arg(folder).arg(i, 2, 10, QLatin1Char('0')), size, i)) return 1;
    }
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "encode") == 0)
    return encode(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
  if (argc == 4 && std::strcmp(argv[1], "decode") == 0)
    return decodeAll(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
  if (argc == 4 && std::strcmp(argv[1], "steps") == 0)
    return steps(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  std::fprintf(stderr,
               "usage: batch_bench_tool scans FOLDER COUNT SIZE | encode FROM TO png|jpeg|tiff | decode FOLDER JOBS | "
               "steps PICTURE OUTPUT\n");
  return 2;
}
