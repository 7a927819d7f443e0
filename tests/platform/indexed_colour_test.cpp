// Rows of colour indices and of bit-masked colours are read by the codecs;
// Qt's reader is the judge of the pixels and of which headers are refused,
// over headers and rows of many kinds drawn at random.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "picture_files.h"
#include "platform/bitmap_decoder.h"

namespace {

using picture_files::put16;
using picture_files::put32;

struct Drawn {
  std::string what;
  QByteArray file;
};

// One file of 1-, 4- or 8-bit indices, or 16- or 32-bit pixels with bit
// masks of any shape, behind a header of any length the format has had.
Drawn drawBitmap(std::mt19937& random) {
  const auto pick = [&](std::initializer_list<std::uint32_t> values) {
    return values.begin()[random() % values.size()];
  };
  const std::uint32_t bits = pick({1, 4, 8, 16, 16, 32, 32});
  std::uint32_t compression = bits >= 16 ? pick({0, 3, 3}) : 0;
  std::uint32_t info = pick({12, 40, 40, 52, 56, 108, 124, 124});
  if (info == 12 && bits >= 16) info = 40;
  if (info == 12) compression = 0;
  if (bits == 32 && compression == 0) compression = 3;  // plain 32-bit rows are the true-colour test's
  const int width = random() % 25 == 0 ? 2000 + static_cast<int>(random() % 40000) : 1 + static_cast<int>(random() % 19);
  const int height = 1 + static_cast<int>(random() % 7);
  const bool topDown = info != 12 && random() % 3 == 0;
  // The oldest header has no count of colours: its table is whole.
  const std::uint32_t coloursUsed = info == 12 ? 0 : bits <= 8 ? pick({0, 0, 1, 2, 3, 5, 16, 200, 256}) : pick({0, 3});
  const std::uint32_t planes = pick({1, 1, 1, 1, 0, 2});
  const std::uint32_t entries = bits <= 8 ? (coloursUsed != 0 ? coloursUsed : 1u << bits) : 0;
  if (entries > 256) return drawBitmap(random);
  const std::uint32_t masksAfter = compression == 3 && info == 40 ? 12 : 0;
  const int headers = static_cast<int>(14 + info + entries * (info == 12 ? 3 : 4) + masksAfter);
  const int rowBytes = picture_files::rowBytes(width, static_cast<int>(bits));
  QByteArray file(headers + rowBytes * height, '\0');
  for (char& byte : file) byte = static_cast<char>(random());
  file[0] = 'B';
  file[1] = 'M';
  put32(file, 10, static_cast<std::uint32_t>(headers));
  put32(file, 14, info);
  std::vector<std::uint32_t> masks;
  if (info == 12) {
    put16(file, 18, static_cast<std::uint32_t>(width));
    put16(file, 20, static_cast<std::uint32_t>(height));
    put16(file, 22, planes);
    put16(file, 24, bits);
  } else {
    put32(file, 18, static_cast<std::uint32_t>(width));
    put32(file, 22, static_cast<std::uint32_t>(topDown ? -height : height));
    put16(file, 26, planes);
    put16(file, 28, bits);
    put32(file, 30, compression);
    put32(file, 46, coloursUsed);
    const auto mask = [&]() -> std::uint32_t {
      switch (random() % 7) {
        case 0: return 0;
        case 1: return pick({0x7C00, 0x03E0, 0x001F, 0xF800, 0x07E0});
        case 2: return 0xFFu << 8 * (random() % 4);
        case 3: return ((1u << (1 + random() % 12)) - 1) << (random() % 20);  // 1 to 12 bits together
        case 4: return 0xFFFFFFFF;
        default: return static_cast<std::uint32_t>(random());  // bits apart
      }
    };
    if (info >= 52 || masksAfter != 0) {
      for (int i = 0; i < (info >= 108 ? 4 : 3); ++i) {
        masks.push_back(mask());
        put32(file, 54 + 4 * i, masks.back());
      }
    }
  }
  // Three whole bytes of a 32-bit pixel are the true-colour test's.
  const auto wholeByte = [](std::uint32_t m) { return m == 0xFF || m == 0xFF00 || m == 0xFF0000 || m == 0xFF000000; };
  if (bits == 32 && masks.size() >= 3 && wholeByte(masks[0]) && wholeByte(masks[1]) && wholeByte(masks[2]) &&
      masks[0] != masks[1] && masks[1] != masks[2] && masks[0] != masks[2]) {
    return drawBitmap(random);
  }
  std::string what = std::to_string(width) + " x " + std::to_string(height) + ", " + std::to_string(bits) +
                     " bits, compression " + std::to_string(compression) + ", header " + std::to_string(info) +
                     ", planes " + std::to_string(planes) + ", colours " + std::to_string(coloursUsed);
  for (const std::uint32_t m : masks) what += ", mask " + QString::number(m, 16).toStdString();
  return {what, file};
}

TEST(IndexedColour, PixelsAndRefusalsAreQtsForHeadersDrawnAtRandom) {
  std::mt19937 random(29);
  int read = 0;
  int refused = 0;
  for (int n = 0; n < 3000; ++n) {
    const Drawn drawn = drawBitmap(random);
    SCOPED_TRACE(drawn.what);
    QBuffer device;
    device.setData(drawn.file);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "bmp");
    const QImage qt = reader.read().convertToFormat(QImage::Format_RGBX8888);
    device.seek(0);
    QImage ours;
    std::string failure;
    try {
      ours = platform::decodeBitmap(device);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    if (qt.isNull()) {
      EXPECT_EQ(failure, "Bitmap image is not valid");
      ++refused;
      continue;
    }
    ASSERT_EQ(failure, "");
    ASSERT_EQ(ours.size(), qt.size());
    for (int y = 0; y < qt.height(); ++y) {
      ASSERT_TRUE(std::equal(ours.constScanLine(y), ours.constScanLine(y) + 4 * qt.width(), qt.constScanLine(y)))
          << "row " << y;
    }
    ++read;
  }
  // Both outcomes drawn often, so neither side of the judgement goes untried.
  EXPECT_GT(read, 500);
  EXPECT_GT(refused, 500);
}

}  // namespace
