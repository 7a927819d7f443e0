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


namespace refresh {

// A view made a copy of the work picture by the view copy, with a frame drawn
// on it since.
struct Panes {
  TImage work;
  TImage view;
  platform::PaneCopyPictures pictures{work, view};
  foundation::ViewState state;
  foundation::ViewCopy copy{state, pictures};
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

// The cell written into both pictures, then the refresh: the view ends equal
// to the work picture, frame gone.
TEST(PaneRefresh, MirroredCellAndRestoredFrameLeaveTheViewEqualToTheWork) {
  Panes panes;
  panes.copy.beginCommand();
  const foundation::Surface mirror = panes.copy.mirror(cell);
  ASSERT_NE(mirror.bits, nullptr);
  EXPECT_EQ(mirror.bits, panes.view.Canvas().Surface().bits) << "the view's own pixels";
  fillCell(panes.work.Canvas().Surface(), 0x00FF00);
  fillCell(mirror, 0x00FF00);
  panes.copy.copy(cell);
  EXPECT_EQ(panes.view.Picture().Bitmap(), panes.work.Picture().Bitmap());
}

// Wherever the refresh would have to copy more than the cell and the frame,
// no pixels are offered, and the refresh copies the whole picture.
TEST(PaneRefresh, NoPixelsWhereTheViewOrTheWorkChangedUnseen) {
  {
    Panes panes;
    panes.view.Canvas().SetPixel(0, 0, 0);  // a write that is not an outline
    panes.copy.beginCommand();
    EXPECT_EQ(panes.copy.mirror(cell).bits, nullptr);
    panes.copy.copy(cell);
    EXPECT_EQ(panes.view.Picture().Bitmap(), panes.work.Picture().Bitmap());
  }
  {
    Panes panes;
    panes.work.Canvas().SetPixel(11, 9, 0);  // before the command
    panes.copy.beginCommand();
    EXPECT_EQ(panes.copy.mirror(cell).bits, nullptr);
    panes.copy.copy(cell);
    EXPECT_EQ(panes.view.Picture().Bitmap(), panes.work.Picture().Bitmap());
  }
  {
    Panes panes;
    const TPicture sharer = panes.view.Picture();  // the view's bitmap shared with a third picture
    panes.copy.beginCommand();
    EXPECT_EQ(panes.copy.mirror(cell).bits, nullptr);
    EXPECT_EQ(sharer.Bitmap().pixel(1, 1) & 0xFFFFFFu, 0xFF0000u) << "the third picture keeps the frame";
  }
}

}  // namespace refresh
}  // namespace
