/*
 * Tries picture loading and allocation at sizes around the limit, with files grown to full length
 * as zeros instead of written out. The size tests load such a file into a TPicture and compare the
 * refusal text or the pixels, whichever the limit calls for. The memory test checks row layout
 * against QImage and then depends on order: the first large picture must be destroyed before the
 * second is loaded.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <string>

#include "picture_files.h"
#include "platform/exceptions.h"
#include "platform/picture.h"
#include "platform/picture_memory.h"
#include "codecs/picture_limits.h"

namespace {

using namespace picture_files;
using platform::TPicture;

// A bitmap file of the size its headers need, all zero past them: sparse
// where the file system allows, so it costs no disk.
QString sparseBitmap(const QTemporaryDir& dir, const QString& name, std::int32_t width, std::int32_t height,
                     std::uint16_t bitCount) {
  // At 8 bits the table is 4 << 8 = 1024 bytes, 256 entries of 4 bytes; at 24 bits there is none
  // and the pixels start at 54.
  const std::uint32_t table = bitCount <= 8 ? 4u << bitCount : 0;
  const QString path = writeFile(dir, name, bitmapHeaders({.width = width, .height = height, .bitCount = bitCount,
                                                           .pixelOffset = 54 + table}));
  QFile file(path);
  // The product is taken in 64 bits so that a long file cannot wrap it. A failed resize returns an
  // empty path, which the caller must check before loading.
  if (!file.resize(54 + table + qint64{rowBytes(width, bitCount)} * height)) return {};
  return path;
}

std::string tooLarge(qint64 width, qint64 height) {
  return "Picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels is too large to hold in memory";
}

TEST(HugePicture, LimitLeavesRoomForRealScansAndKeepsByteOffsetsIn31Bits) {
  EXPECT_GE(codecs::maxPicturePixels(), qint64{8000} * 8000);
  // At 4 bytes a pixel this allows at most 536870911 pixels; one more would make 2^31 bytes.
  EXPECT_LE(codecs::maxPicturePixels() * 4, qint64{INT_MAX});
}

TEST(HugePicture, OneMorePixelThanTheLimitIsRefusedBeforeAnythingIsAllocated) {
  QTemporaryDir dir;
  const qint64 width = 65536;
  // The fewest rows of this width that exceed the limit: a limit of 536870911 would give 8191 + 1
  // rows, exactly one pixel over.
  const qint64 height = codecs::maxPicturePixels() / width + 1;
  const QString path = sparseBitmap(dir, "over.bmp", width, static_cast<std::int32_t>(height), 8);
  ASSERT_FALSE(path.isEmpty());
  TPicture picture;
  picture.SetBitmap(QImage(2, 2, QImage::Format_RGBX8888));
  const TPicture before = picture;
  try {
    picture.LoadFromFile(path);
    ADD_FAILURE() << "a picture above the limit opened";
  } catch (const platform::EOutOfResources& e) {
    EXPECT_EQ(e.what(), tooLarge(width, height));
  }
  EXPECT_EQ(picture.Generation(), before.Generation());
  EXPECT_EQ(picture.Width(), 2);
}

TEST(HugePicture, TwentyThousandSquareOpensOrIsRefusedByTheMachinesMemory) {
  QTemporaryDir dir;
  const std::int32_t side = 20000;
  const QString path = sparseBitmap(dir, "huge.bmp", side, side, 24);
  ASSERT_FALSE(path.isEmpty());
  TPicture picture;
  // The 400 million pixels take 1.6 GB once decoded, so the limit decides which of the two
  // outcomes is the right one.
  if (qint64{side} * side > codecs::maxPicturePixels()) {
    try {
      picture.LoadFromFile(path);
      ADD_FAILURE() << "opened above the limit";
    } catch (const platform::EOutOfResources& e) {
      EXPECT_EQ(e.what(), tooLarge(side, side));
    }
    EXPECT_TRUE(picture.Empty());
    return;
  }
  picture.LoadFromFile(path);
  ASSERT_EQ(picture.Width(), side);
  ASSERT_EQ(picture.Height(), side);
  EXPECT_EQ(picture.Bitmap().format(), QImage::Format_RGBX8888);
  EXPECT_EQ(picture.Bitmap().pixel(side - 1, side - 1), qRgb(0, 0, 0));
}

// Pictures' memory as Qt lays it out, whatever the format and width.
TEST(PictureMemory, ImagesHaveQtsRowsAndTheirMemoryGoesToTheNextPictureOfTheSize) {
  for (const QImage::Format format : {QImage::Format_Mono, QImage::Format_Indexed8, QImage::Format_RGB888,
                                      QImage::Format_RGBX8888, QImage::Format_Grayscale16}) {
    for (const int width : {1, 3, 33, 1001}) {
      const QImage image = platform::allocateImage(width, 5, format);
      const QImage qts(width, 5, format);
      EXPECT_EQ(image.bytesPerLine(), qts.bytesPerLine()) << format << " " << width;
      EXPECT_EQ(image.format(), format);
      EXPECT_EQ(image.size(), qts.size());
    }
  }
  QTemporaryDir dir;
  const QString path = sparseBitmap(dir, "large.bmp", 3000, 3000, 24);
  ASSERT_FALSE(path.isEmpty());
  // Outlives the picture it came from, so it may only be compared as an address, never read
  // through.
  const uchar* first = nullptr;
  {
    TPicture picture;
    picture.LoadFromFile(path);
    first = picture.Bitmap().constBits();
  }
  TPicture again;
  again.LoadFromFile(path);
  EXPECT_EQ(again.Bitmap().constBits(), first);
  EXPECT_EQ(again.Bitmap().pixel(2999, 2999), qRgb(0, 0, 0));
  // The last side is formed in 64 bits; narrowed to 32 it would become negative and test the same
  // thing as -1.
  for (const qint64 side : {qint64{0}, qint64{-1}, qint64{INT_MAX} + 1}) {
    EXPECT_THROW(platform::allocatePicture(side, 10), platform::EOutOfResources) << side;
    EXPECT_THROW(platform::allocatePicture(10, side), platform::EOutOfResources) << side;
  }
}

}  // namespace
