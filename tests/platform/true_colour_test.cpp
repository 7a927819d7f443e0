// 24- and 32-bit bitmaps are converted row by row by the loader itself; Qt's
// reader is the judge of the pixels, for every variant of the headers and
// rows, read from a file and from memory.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "picture_files.h"
#include "platform/picture.h"
#include "platform/bitmap_decoder.h"

namespace {

using namespace picture_files;

// Bytes that differ from pixel to pixel in every place, the unused or alpha
// byte of a 32-bit pixel as well.
QByteArray scrambled(int x, int y, int count) {
  QByteArray bytes;
  for (int i = 0; i < count; ++i) bytes += static_cast<char>((x * 29 + y * 53 + i * 97 + (x ^ y) * 7) & 0xFF);
  return bytes;
}

QImage readByQt(const QByteArray& file) {
  QBuffer buffer;
  buffer.setData(file);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "bmp");
  return reader.read().convertToFormat(QImage::Format_RGBX8888);
}

// "" when both pictures are alike, else their sizes or the first pixel that differs.
std::string difference(const QImage& picture, const QImage& qt) {
  if (picture.size() != qt.size() || picture.format() != qt.format()) return "size or format differs";
  for (int y = 0; y < qt.height(); ++y)
    for (int x = 0; x < qt.width(); ++x)
      if (picture.pixel(x, y) != qt.pixel(x, y)) {
        return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + QString::number(picture.pixel(x, y), 16).toStdString() +
               ", Qt reads " + QString::number(qt.pixel(x, y), 16).toStdString();
      }
  return "";
}

struct Variant {
  std::string what;
  TrueColourBitmap bitmap;
};

std::vector<Variant> variants() {
  constexpr std::uint32_t r = 0x00FF0000, g = 0x0000FF00, b = 0x000000FF, a = 0xFF000000;
  std::vector<Variant> table = {
      {"24-bit 1 x 1", {.width = 1, .height = 1}},
      {"32-bit 1 x 1", {.width = 1, .height = 1, .bitCount = 32}},
      {"32-bit without masks", {.width = 5, .height = 3, .bitCount = 32}},
      {"32-bit top-down", {.width = 5, .height = -3, .bitCount = 32}},
      {"32-bit masks after the header", {.width = 5, .height = 3, .bitCount = 32, .compression = 3, .masks = {r, g, b}}},
      {"32-bit masks red first", {.width = 5, .height = 3, .bitCount = 32, .compression = 3, .masks = {b, g, r}}},
      {"32-bit masks in the upper bytes",
       {.width = 5, .height = 3, .bitCount = 32, .compression = 3, .masks = {a, r, g}}},
      {"32-bit masks of 10 bits", {.width = 5, .height = 3, .bitCount = 32, .compression = 3,
                                   .masks = {0x3FF00000, 0x000FFC00, 0x000003FF}}},
      {"V4 header, 24-bit", {.width = 5, .height = 3, .infoLength = 108}},
      {"V4 header, 32-bit with masks and alpha",
       {.width = 5, .height = 3, .infoLength = 108, .bitCount = 32, .compression = 3, .masks = {r, g, b, a}}},
      {"V5 header, 32-bit without masks", {.width = 5, .height = 3, .infoLength = 124, .bitCount = 32}},
      {"V5 header, 32-bit red first, top-down",
       {.width = 5, .height = -3, .infoLength = 124, .bitCount = 32, .compression = 3, .masks = {b, g, r}}},
      // Enough rows for several bands of rows read at once.
      {"24-bit 1500 x 701", {.width = 1500, .height = 701}},
      {"32-bit 700 x 700 top-down", {.width = 700, .height = -700, .bitCount = 32}},
      // Rows longer than one read, so each is read in pieces.
      {"24-bit rows of 60000", {.width = 60000, .height = 12}},
      {"32-bit rows of 40000", {.width = 40000, .height = 10, .bitCount = 32, .compression = 3, .masks = {r, g, b}}},
  };
  for (const int width : {2, 3, 5, 7})  // every amount of row padding
    for (const int height : {4, -4})
      table.push_back({"24-bit " + std::to_string(width) + " x " + std::to_string(height), {.width = width, .height = height}});
  return table;
}

TEST(TrueColour, PixelsAreQtsForEveryVariantFromAFileAndFromMemory) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Variant& v : variants()) {
    SCOPED_TRACE(v.what);
    const int bytesPerPixel = v.bitmap.bitCount / 8;
    const QByteArray file = trueColourFile(v.bitmap, [&](int x, int y) { return scrambled(x, y, bytesPerPixel); });
    const QImage expected = readByQt(file);
    ASSERT_FALSE(expected.isNull());

    platform::TPicture fromFile;
    fromFile.LoadFromFile(writeFile(dir, "variant.bmp", file));
    EXPECT_EQ(difference(fromFile.Bitmap(), expected), "");

    QBuffer memory;
    memory.setData(file);
    memory.open(QIODevice::ReadOnly);
    EXPECT_EQ(difference(platform::decodeBitmap(memory), expected), "");
  }
}

}  // namespace
