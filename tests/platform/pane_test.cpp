/*
 * Paints TImage panes off screen with grab() and reads single pixels back to see where the picture
 * landed and how it was scaled. DisplayCopyBuilds() is read alongside, to tell when a paint made a
 * new scaled copy and when it reused the old one. Pictures are built in memory, except the icon,
 * which is loaded from a temporary file.
 */
#include <gtest/gtest.h>

#include <QPixmap>
#include <QTemporaryDir>

#include "picture_files.h"
#include "platform/image.h"

namespace {

using platform::TImage;
using platform::TPicture;

TPicture bitmapOf(const QImage& image) {
  TPicture picture;
  picture.SetBitmap(image);
  return picture;
}

// The format has no alpha, so a painted pixel can be compared with the fill colour exactly.
QImage filled(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGBX8888);
  image.fill(colour);
  return image;
}

// Each call is a full paint, so it can itself cause a rebuild of the scaled copy.
QColor shownAt(TImage& pane, int x, int y) { return pane.grab().toImage().pixelColor(x, y); }

TEST(PaneStretch, FillsThePaneFromOneScaledCopyRebuiltOnlyOnChange) {
  // Scaled from 400 x 300 to 40 x 30, the colour edge at x = 200 falls at x = 20. The samples at
  // 18 and 21 stay off the columns next to it, where smoothing could mix the colours.
  QImage halves = filled(400, 300, Qt::red);
  for (int y = 0; y < 300; ++y)
    for (int x = 200; x < 400; ++x) halves.setPixelColor(x, y, Qt::blue);
  TImage pane;
  pane.resize(40, 30);
  pane.SetStretch(true);
  pane.SetPicture(bitmapOf(halves));

  const QImage shown = pane.grab().toImage();
  EXPECT_EQ(shown.pixelColor(1, 1), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(18, 28), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(21, 1), QColor(Qt::blue));
  EXPECT_EQ(shown.pixelColor(39, 29), QColor(Qt::blue));
  EXPECT_EQ(pane.DisplayCopyBuilds(), 1u);
  pane.grab();
  pane.grab(QRect(0, 0, 5, 5));
  EXPECT_EQ(pane.DisplayCopyBuilds(), 1u) << "repaint without a change";

  // Asking for the surface is enough to count as a change, even though nothing is drawn on it
  // here.
  pane.Canvas().Surface();  // the pixels may have changed
  pane.grab();
  EXPECT_EQ(pane.DisplayCopyBuilds(), 2u);
  pane.resize(60, 30);
  EXPECT_EQ(shownAt(pane, 59, 29), QColor(Qt::blue));
  EXPECT_EQ(pane.DisplayCopyBuilds(), 3u);
  pane.SetPicture(bitmapOf(filled(400, 300, Qt::green)));
  EXPECT_EQ(shownAt(pane, 1, 1), QColor(Qt::green));
  EXPECT_EQ(pane.DisplayCopyBuilds(), 4u);
}

TEST(PaneStretch, ReplacedPictureShowsEvenWhenAnotherPaneCopiedIt) {
  // Two panes showing copies of one picture never show each other's old copy.
  TImage first;
  TImage second;
  for (TImage* pane : {&first, &second}) {
    pane->resize(20, 20);
    pane->SetStretch(true);
  }
  // Both pictures have the same size, so a stale copy could not be noticed by its dimensions.
  first.SetPicture(bitmapOf(filled(50, 50, Qt::red)));
  second.SetPicture(bitmapOf(filled(50, 50, Qt::blue)));
  // This paint makes the second pane build its blue copy; without it there would be no old copy to
  // show by mistake below.
  EXPECT_EQ(shownAt(second, 5, 5), QColor(Qt::blue));
  second.SetPicture(first.Picture());
  EXPECT_EQ(shownAt(second, 5, 5), QColor(Qt::red));
}

TEST(PaneActualSize, DrawsTheExposedPartCutAtThePanesEdges) {
  QImage picture(50, 40, QImage::Format_RGBX8888);
  // The largest values are 49 * 5 = 245 and 39 * 6 = 234, so no channel overflows and every pixel
  // has its own colour. A shift by one pixel therefore shows.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) picture.setPixel(x, y, qRgb(x * 5, y * 6, 77));
  TImage pane;
  pane.resize(30, 20);
  pane.SetPicture(bitmapOf(picture));

  // Pixel (0, 0) of the grabbed part is (10, 5) of the pane, and at actual size also (10, 5) of
  // the picture.
  const QRect part(10, 5, 8, 6);
  const QImage shownPart = pane.grab(part).toImage();
  ASSERT_EQ(shownPart.size(), part.size());
  for (int y = 0; y < part.height(); ++y)
    for (int x = 0; x < part.width(); ++x)
      ASSERT_EQ(shownPart.pixel(x, y), picture.pixel(part.x() + x, part.y() + y)) << x << "," << y;
  const QImage whole = pane.grab().toImage();
  EXPECT_EQ(whole.pixel(29, 19), picture.pixel(29, 19));
  EXPECT_EQ(pane.DisplayCopyBuilds(), 0u) << "actual size needs no scaled copy";
}

// The margins are (40 - 10) / 2 = 15 and (30 - 10) / 2 = 10, so red covers x 15 to 24 and y 10 to
// 19. The first two samples are its opposite corners, the third lies just left of it.
TEST(PaneActualSize, CenterPutsThePictureInTheMiddle) {
  TImage pane;
  pane.resize(40, 30);
  pane.SetCenter(true);
  pane.SetPicture(bitmapOf(filled(10, 10, Qt::red)));
  EXPECT_EQ(shownAt(pane, 15, 10), QColor(Qt::red));
  EXPECT_EQ(shownAt(pane, 24, 19), QColor(Qt::red));
  EXPECT_NE(shownAt(pane, 14, 10), QColor(Qt::red));
  EXPECT_NE(shownAt(pane, 2, 2), QColor(Qt::red));
}

TEST(PaneProportional, KeepsTheAspectAndShrinksOnlyLargerPictures) {
  const struct {
    const char* what;
    QSize picture;
    bool stretch;
    // Inside is the last pixel of the scaled picture, outside a point just past its edge: 200 x
    // 100 becomes 50 x 25, whose last row is 24, so row 26 must show the background.
    QPoint inside, outside;
  } cases[] = {
      {"wide picture stretched", {200, 100}, true, {49, 24}, {25, 26}},
      {"tall picture stretched", {100, 200}, true, {24, 49}, {26, 25}},
      {"small picture stretched grows", {10, 5}, true, {49, 24}, {25, 26}},
      {"large picture not stretched shrinks", {200, 100}, false, {49, 24}, {25, 26}},
      {"small picture not stretched stays", {10, 5}, false, {9, 4}, {11, 2}},
  };
  for (const auto& c : cases) {
    TImage pane;
    pane.resize(50, 50);
    pane.SetProportional(true);
    pane.SetStretch(c.stretch);
    pane.SetPicture(bitmapOf(filled(c.picture.width(), c.picture.height(), Qt::red)));
    const QImage shown = pane.grab().toImage();
    EXPECT_EQ(shown.pixelColor(c.inside), QColor(Qt::red)) << c.what;
    EXPECT_NE(shown.pixelColor(c.outside), QColor(Qt::red)) << c.what;
  }
}

TEST(PaneIcon, DrawnAtItsOwnSizeAtTheTopLeftEvenWhenStretched) {
  QTemporaryDir dir;
  TImage pane;
  pane.resize(40, 30);
  pane.SetStretch(true);
  pane.SetCenter(true);
  pane.LoadPicture(picture_files::writeFile(dir, "i.ico", picture_files::iconFile()));
  // Centring would start the icon at (12, 7) and leave (0, 0) blank, while stretching would cover
  // (16, 16) and (30, 20). The four samples rule out both.
  const QImage shown = pane.grab().toImage();
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(shown.pixelColor(15, 15), QColor(10, 200, 30));
  EXPECT_NE(shown.pixelColor(16, 16), QColor(10, 200, 30));
  EXPECT_NE(shown.pixelColor(30, 20), QColor(10, 200, 30));
}

TEST(PaneAutoSize, PaneTakesThePicturesSizeAndNoneWhenEmpty) {
  QTemporaryDir dir;
  TImage pane;
  pane.resize(329, 297);
  pane.SetPicture(bitmapOf(filled(10, 7, Qt::red)));
  EXPECT_EQ(pane.size(), QSize(329, 297)) << "AutoSize off";
  // Switching the setting on resizes at once for the picture already there; the later calls show
  // that each new picture resizes again.
  pane.SetAutoSize(true);
  EXPECT_EQ(pane.size(), QSize(10, 7));
  pane.SetPicture(bitmapOf(filled(2000, 3, Qt::red)));
  EXPECT_EQ(pane.size(), QSize(2000, 3));
  pane.LoadPicture(picture_files::writeFile(dir, "i.ico", picture_files::iconFile()));
  EXPECT_EQ(pane.size(), QSize(16, 16));
  // An empty picture takes the pane down to 0 x 0 instead of leaving it at the icon's size.
  pane.SetPicture(TPicture());
  EXPECT_EQ(pane.size(), QSize(0, 0));
  EXPECT_TRUE(pane.Picture().Empty());
}

}  // namespace
