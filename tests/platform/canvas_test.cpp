#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <climits>

#include "picture_files.h"
#include "platform/exceptions.h"
#include "platform/image.h"
#include "platform/pane_copy.h"

namespace {

using platform::TImage;
using platform::TPicture;

constexpr std::int32_t white = 0x00FFFFFF;

QImage filled(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGBX8888);
  image.fill(colour);
  return image;
}

TPicture bitmapPicture(int width, int height, QColor colour = Qt::white) {
  TPicture picture;
  picture.SetBitmap(filled(width, height, colour));
  return picture;
}

TEST(CanvasPixels, WrittenColoursReadBackExactly) {
  TImage pane;
  pane.SetPicture(bitmapPicture(4, 3));
  for (const std::int32_t colour : {0x00000000, 0x00FFFFFF, 0x00010101, 0x00FEFEFE, 0x00123456, 0x000000FF,
                                    0x00FF0000, 0x0000FF00}) {
    pane.Canvas().SetPixel(2, 1, colour);
    EXPECT_EQ(pane.Canvas().Pixel(2, 1), colour) << std::hex << colour;
  }
  // The top byte is no part of a colour.
  pane.Canvas().SetPixel(0, 0, 0x7F654321);
  EXPECT_EQ(pane.Canvas().Pixel(0, 0), 0x00654321);
  // Memory order R, G, B, 0xFF, as the segmentation code reads it.
  const foundation::ConstSurface surface = pane.Canvas().ConstSurface();
  EXPECT_EQ(surface.row(0)[0], 0xFF654321u);
}

TEST(CanvasPixels, BitmapColoursReadAsBlueGreenRed) {
  TImage pane;
  pane.SetPicture(bitmapPicture(1, 1, QColor(0x12, 0x34, 0x56)));
  EXPECT_EQ(pane.Canvas().Pixel(0, 0), 0x00563412);
}

TEST(CanvasPixels, OutsideReadsInvalidAndWritesNothing) {
  TImage pane;
  pane.SetPicture(bitmapPicture(4, 3));
  const QImage before = pane.Picture().Bitmap();
  const struct {
    std::int32_t x, y;
  } outside[] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {4, 3}, {INT_MIN, INT_MIN}, {INT_MAX, 0}, {0, INT_MAX}};
  for (const auto& p : outside) {
    EXPECT_EQ(pane.Canvas().Pixel(p.x, p.y), -1) << p.x << "," << p.y;
    pane.Canvas().SetPixel(p.x, p.y, 0);
  }
  EXPECT_EQ(pane.Picture().Bitmap(), before);
  EXPECT_EQ(pane.Canvas().Pixel(3, 2), white);
}

TEST(CanvasPixels, CopiesAreIndependentBothWays) {
  TImage source;
  TImage work;
  source.SetPicture(bitmapPicture(5, 5));
  work.SetPicture(source.Picture());
  work.Canvas().SetPixel(1, 1, 0);
  EXPECT_EQ(source.Canvas().Pixel(1, 1), white);
  source.Canvas().SetPixel(2, 2, 0);
  EXPECT_EQ(work.Canvas().Pixel(2, 2), white);
  // Through the row view as well.
  TImage view;
  view.SetPicture(work.Picture());
  view.Canvas().Surface().row(3)[3] = foundation::wordOf(0x0000FF);
  EXPECT_EQ(work.Canvas().Pixel(3, 3), white);
  EXPECT_EQ(view.Canvas().Pixel(3, 3), 0x0000FF);
}

TEST(CanvasPixels, EmptyPictureBecomesAWhiteBitmapOfThePanesCurrentSize) {
  TImage pane;
  pane.resize(329, 297);
  pane.resize(7, 5);
  EXPECT_EQ(pane.Canvas().Pixel(6, 4), white);
  EXPECT_EQ(pane.Canvas().Pixel(7, 4), -1);
  EXPECT_EQ(pane.Picture().Kind(), platform::GraphicKind::Bitmap);
  EXPECT_EQ(pane.Picture().Width(), 7);
  EXPECT_EQ(pane.Picture().Height(), 5);
  // Once made, the bitmap keeps its size when the pane changes.
  pane.resize(20, 20);
  EXPECT_EQ(pane.Picture().Width(), 7);
}

TEST(CanvasPixels, EmptyPictureOfAZeroSizedPaneHasNoPixels) {
  TImage pane;
  pane.SetAutoSize(true);  // an empty picture gives the pane 0 x 0
  EXPECT_EQ(pane.size(), QSize(0, 0));
  EXPECT_EQ(pane.Canvas().Pixel(0, 0), -1);
  pane.Canvas().SetPixel(0, 0, 0);
  EXPECT_EQ(pane.Picture().Kind(), platform::GraphicKind::Bitmap);
  EXPECT_EQ(pane.Picture().Width(), 0);
  const foundation::Surface surface = pane.Canvas().Surface();
  EXPECT_EQ(surface.width, 0);
  EXPECT_EQ(surface.height, 0);
}

TEST(CanvasPixels, FirstWriteToAnEmptyPictureAlsoMakesTheBitmap) {
  TImage pane;
  pane.resize(3, 2);
  pane.Canvas().SetPixel(0, 0, 0);
  EXPECT_EQ(pane.Canvas().Pixel(0, 0), 0);
  EXPECT_EQ(pane.Canvas().Pixel(2, 1), white);
}

TEST(CanvasPixels, EveryAccessToAnIconFailsWithTheMessage) {
  QTemporaryDir dir;
  TImage pane;
  pane.LoadPicture(picture_files::writeFile(dir, "i.ico", picture_files::iconFile()));
  const TPicture before = pane.Picture();
  auto expectRefused = [&](const char* what, auto access) {
    try {
      access();
      ADD_FAILURE() << what << " did not fail";
    } catch (const platform::EInvalidOperation& e) {
      EXPECT_STREQ(e.what(), "Can only modify an image if it contains a bitmap") << what;
    }
    EXPECT_EQ(pane.Picture().Kind(), platform::GraphicKind::Icon) << what;
    EXPECT_EQ(pane.Picture().Generation(), before.Generation()) << what;
  };
  expectRefused("Pixel", [&] { pane.Canvas().Pixel(0, 0); });
  expectRefused("SetPixel", [&] { pane.Canvas().SetPixel(0, 0, 0); });
  expectRefused("Surface", [&] { pane.Canvas().Surface(); });
  expectRefused("ConstSurface", [&] { pane.Canvas().ConstSurface(); });
}

TEST(CanvasSurface, RowsAreThePicturesPixelsAndWritingMarksAChange) {
  TImage pane;
  pane.SetPicture(bitmapPicture(9, 4));
  const auto before = pane.Picture().Generation();
  const foundation::Surface surface = pane.Canvas().Surface();
  ASSERT_EQ(surface.width, 9);
  ASSERT_EQ(surface.height, 4);
  ASSERT_GE(surface.stride, 9);
  surface.row(3)[8] = foundation::wordOf(0x00ABCDEF);
  EXPECT_EQ(pane.Canvas().Pixel(8, 3), 0x00ABCDEF);
  EXPECT_NE(pane.Picture().Generation(), before);
  // Reading does not count as a change.
  const auto afterWrite = pane.Picture().Generation();
  pane.Canvas().ConstSurface();
  pane.Canvas().Pixel(0, 0);
  EXPECT_EQ(pane.Picture().Generation(), afterWrite);
}


namespace viewcopy {

// A view made a copy of the work picture by the view copy, with a frame
// drawn on it.
struct Panes {
  TImage work;
  TImage view;
  platform::PaneCopyPictures pictures{work, view};
  foundation::ViewCopy copy{pictures};
  Panes() {
    work.SetPicture(bitmapPicture(12, 10, QColor(0x40, 0x40, 0x40)));
    copy.copy();
    copy.frame(1, 1, 11, 9, foundation::wordOf(0x0000FF));
  }
};

const foundation::Area cell = {{2, 5}, {3, 6}};

void fillCell(foundation::Surface pixels, std::int32_t colour) {
  for (std::int64_t y = cell.rows.first; y <= cell.rows.last; ++y) {
    for (std::int64_t x = cell.columns.first; x <= cell.columns.last; ++x) {
      pixels.row(static_cast<std::int32_t>(y))[x] = foundation::wordOf(colour);
    }
  }
}

// The framed work picture, as the view should read.
QImage framedWork(const TImage& work) {
  QImage expected = work.Picture().Bitmap().copy();
  for (int x = 1; x <= 10; ++x) expected.setPixel(x, 1, qRgb(255, 0, 0)), expected.setPixel(x, 8, qRgb(255, 0, 0));
  for (int y = 1; y <= 8; ++y) expected.setPixel(1, y, qRgb(255, 0, 0)), expected.setPixel(10, y, qRgb(255, 0, 0));
  return expected;
}

// The copy and its frame cost no pass over the picture: the view keeps the
// work picture's pixels, shared, with the frame pending; yet it reads as a
// framed copy, and the work picture has no frame.
TEST(ViewCopy, SharesTheWorkPicturesPixelsAndReadsAsAFramedCopy) {
  Panes panes;
  EXPECT_TRUE(panes.view.Picture().SharesBitmapWith(panes.work.Picture()));
  EXPECT_FALSE(panes.view.Picture().PendingFills().empty());
  EXPECT_EQ(panes.view.Picture().Bitmap(), framedWork(panes.work));
  EXPECT_EQ(panes.work.Picture().Bitmap(), filled(12, 10, QColor(0x40, 0x40, 0x40)));
  EXPECT_FALSE(panes.view.Picture().SharesBitmapWith(panes.work.Picture())) << "read, the frame is written";
}

// A command that says it will write the work picture gets to write it in
// place, where it would otherwise be copied whole first; the copy at its
// end leaves the view equal to the work picture, frame gone.
TEST(ViewCopy, AWriteAnnouncedWritesTheWorkPictureInPlace) {
  Panes panes;
  const uchar* before = panes.work.Picture().Bitmap().constBits();
  panes.copy.beforeWorkIsWritten();
  fillCell(panes.work.Canvas().Surface(), 0x00FF00);
  EXPECT_EQ(panes.work.Picture().Bitmap().constBits(), before);
  panes.copy.copy();
  EXPECT_EQ(panes.view.Picture().Bitmap(), panes.work.Picture().Bitmap());
  EXPECT_EQ(panes.view.Picture().Bitmap().pixel(3, 4) & 0xFFFFFFu, 0x00FF00u);
  EXPECT_EQ(panes.view.Picture().Bitmap().pixel(1, 1) & 0xFFFFFFu, 0x404040u);
}

// The view stays an independent copy: the work picture written unannounced,
// or the view's bitmap shared with a third picture, changes nothing seen.
TEST(ViewCopy, StaysIndependentOfLaterWrites) {
  {
    Panes panes;
    const QImage framed = framedWork(panes.work);
    fillCell(panes.work.Canvas().Surface(), 0x00FF00);
    EXPECT_EQ(panes.view.Picture().Bitmap(), framed);
  }
  {
    Panes panes;
    const QImage framed = framedWork(panes.work);
    const TPicture sharer = panes.view.Picture();
    panes.copy.beforeWorkIsWritten();
    fillCell(panes.work.Canvas().Surface(), 0x00FF00);
    panes.copy.copy();
    EXPECT_EQ(sharer.Bitmap(), framed) << "the third picture keeps the frame and the old pixels";
  }
  {
    Panes panes;
    panes.view.Canvas().SetPixel(0, 0, 0);  // the view written: the frame goes in first
    EXPECT_EQ(panes.view.Picture().Bitmap().pixel(1, 1) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(panes.work.Picture().Bitmap().pixel(0, 0) & 0xFFFFFFu, 0x404040u);
  }
}

// A frame still pending shows as it will be written, at actual size (drawn
// over the shared pixels) and scaled (from the written pixels), and also
// where it reaches beyond the picture.
TEST(ViewCopy, APendingFrameShowsAsWritten) {
  for (const bool stretched : {false, true}) {
    Panes panes;
    panes.view.resize(stretched ? 24 : 12, stretched ? 20 : 10);
    panes.view.SetStretch(stretched);
    panes.copy.frame(-3, 6, 30, 20, foundation::wordOf(0xFF0000));  // a second frame, in blue, mostly outside
    const QImage shown = panes.view.grab().toImage().convertToFormat(QImage::Format_RGBX8888);
    const QImage expected = panes.view.Picture().Bitmap().scaled(panes.view.size());
    ASSERT_EQ(shown.size(), expected.size());
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        ASSERT_EQ(shown.pixel(x, y), expected.pixel(x, y)) << (stretched ? "stretched " : "") << x << "," << y;
      }
    }
    EXPECT_EQ(expected.pixel(0, stretched ? 12 : 6) & 0xFFFFFFu, 0x0000FFu) << "the second frame's top side";
  }
}

}  // namespace viewcopy
}  // namespace
