#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <span>

#include "canvas.h"
#include "pane_geometry.h"
#include "picture.h"

namespace platform {

// A picture pane. Draws its picture where paneGeometry() puts it, cut at the
// pane's edges. Paints only the exposed area, from a scaled copy refreshed
// when the picture changes.
//
// The picture changes only through SetPicture, LoadPicture, LoadScan and the pixel
// writes of Canvas(): each of them also resizes the pane (AutoSize) and
// repaints it.
class TImage : public QWidget {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent = nullptr);

  const TPicture& Picture() const { return picture_; }
  // Picture := other: an independent copy; an empty one empties this pane.
  void SetPicture(const TPicture& other);
  // The same, sharing the other's pixels until either is written: for a pane
  // that shows a copy of another's picture, made in a moment, where
  // SetPicture reuses this pane's own memory.
  void SetPictureSharingPixels(const TPicture& other);
  // For a bitmap: `areas` := `word`, drawn over the picture until its pixels
  // are next reached (TPicture::FillLater); false for another kind or none.
  bool FillLater(std::span<const foundation::Area> areas, foundation::PixelWord word);
  // Picture.LoadFromFile: on any failure throws with the loader's message and
  // keeps the picture and the pane as they were.
  void LoadPicture(const QString& fileName);
  // The first page of a scan (ScanFile), with the same rule on failure.
  void LoadScan(const QString& fileName);

  // The drawing surface of the picture's bitmap. An empty picture first
  // becomes a white bitmap of the pane's current size; a picture that is not a
  // bitmap makes pixel access throw EInvalidOperation with "Can only modify an
  // image if it contains a bitmap".
  TCanvas& Canvas() { return canvas_; }

  bool AutoSize() const { return settings_.autoSize; }
  void SetAutoSize(bool on);
  bool Stretch() const { return settings_.stretch; }
  void SetStretch(bool on);
  bool Proportional() const { return settings_.proportional; }
  void SetProportional(bool on);
  bool Center() const { return settings_.center; }
  void SetCenter(bool on);

  // How many times the scaled copy for display has been built: it is rebuilt
  // only when the picture or the size it is drawn at changes.
  std::uint64_t DisplayCopyBuilds() const { return scaledBuilds_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class TCanvas;
  // The picture as a bitmap for pixel access: an empty one first becomes a
  // white bitmap of the pane's current size; another kind throws.
  TPicture& bitmapPicture();
  void pictureChanged();
  PaneGeometry geometryFor(QSize pane) const;
  const QImage& displayCopy(const QSize& size);

  TPicture picture_;
  TCanvas canvas_{*this};
  PaneSettings settings_;
  QImage scaled_;                 // display copy
  std::uint64_t scaledGeneration_ = ~0ull;
  QSize scaledFor_;
  std::uint64_t scaledBuilds_ = 0;
};

}  // namespace platform
