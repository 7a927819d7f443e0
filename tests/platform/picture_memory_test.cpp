// Large pictures' memory: handed back when a picture goes and taken by the
// next of about its size, whole and writable, never by a larger one than fits.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "platform/picture_memory.h"

namespace {

using platform::allocateImage;
using platform::allocatePicture;

// 4096 x 4096 RGBX: 64 MiB, a batch's scan.
constexpr int side = 4096;

TEST(PictureMemory, TheNextPictureOfTheSizeTakesTheMemoryTheLastOneGaveBack) {
  const uchar* first = nullptr;
  {
    QImage picture = allocatePicture(side, side);
    ASSERT_FALSE(picture.isNull());
    first = picture.constBits();
    picture.fill(0xFF102030u);
  }
  QImage next = allocatePicture(side, side);
  EXPECT_EQ(next.constBits(), first);
  EXPECT_EQ(next.width(), side);
  EXPECT_EQ(next.height(), side);
  EXPECT_EQ(next.format(), QImage::Format_RGBX8888);
  EXPECT_EQ(next.bytesPerLine(), side * 4);
  // Writable in place, and a copy is the pixels' own.
  next.fill(QColor(0x40, 0x50, 0x60));
  EXPECT_EQ(next.constBits(), first);
  QImage copy = next;
  copy.setPixel(0, 0, qRgb(0, 0, 0));
  EXPECT_NE(copy.constBits(), first);
  EXPECT_EQ(next.pixel(0, 0), qRgb(0x40, 0x50, 0x60));
  EXPECT_EQ(copy.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(PictureMemory, TwoPicturesAliveAtOnceHoldMemoryOfTheirOwn) {
  QImage one = allocatePicture(side, side);
  QImage two = allocatePicture(side, side);
  EXPECT_NE(one.constBits(), two.constBits());
  one.fill(QColor(0x11, 0x11, 0x11));
  two.fill(QColor(0x22, 0x22, 0x22));
  EXPECT_EQ(one.pixel(side - 1, side - 1), qRgb(0x11, 0x11, 0x11));
}

TEST(PictureMemory, AMuchSmallerPictureDoesNotTakeALargeBlock) {
  const uchar* large = nullptr;
  {
    const QImage picture = allocatePicture(2 * side, side);  // 128 MiB
    large = picture.constBits();
  }
  const QImage smaller = allocatePicture(side, side);  // half of it
  EXPECT_NE(smaller.constBits(), large);
  const QImage grey = allocateImage(side, 5 * side, QImage::Format_Grayscale8);  // 80 MiB, another format
  EXPECT_EQ(grey.bytesPerLine(), side);
  EXPECT_FALSE(grey.isNull());
}

}  // namespace
