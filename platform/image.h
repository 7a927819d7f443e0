#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>

#include "canvas.h"
#include "picture.h"

namespace platform {

// A picture pane. Draws its picture per AutoSize, Stretch, Proportional and
// Center: bitmaps and metafiles scaled to the pane when stretched, icons at
// their own size at the top-left corner; otherwise at actual size from the
// top-left corner (centred with Center), cut at the pane's edges. Paints only
// the exposed area, from a scaled copy refreshed when the picture changes.
class TImage : public QWidget {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent = nullptr);

  TPicture& Picture() { return picture_; }
  const TPicture& Picture() const { return picture_; }
  // Picture := other: an independent copy; an empty one empties this pane.
  // With AutoSize on the pane takes the picture's size.
  void setPicture(const TPicture& other);
  // Call after writing pixels or loading into Picture(), so the pane resizes
  // (AutoSize) and repaints.
  void pictureChanged();

  // The drawing surface of the picture's bitmap. An empty picture first
  // becomes a white bitmap of the pane's current size; a picture that is not a
  // bitmap makes pixel access throw EInvalidOperation with "Can only modify an
  // image if it contains a bitmap".
  TCanvas& Canvas() { return canvas_; }

  bool AutoSize() const { return autoSize_; }
  void setAutoSize(bool on);
  bool Stretch() const { return stretch_; }
  void setStretch(bool on);
  bool Proportional() const { return proportional_; }
  void setProportional(bool on);
  bool Center() const { return center_; }
  void setCenter(bool on);

  // How many times the scaled copy for display has been built: it is rebuilt
  // only when the picture or the size it is drawn at changes.
  std::uint64_t displayCopyBuilds() const { return scaledBuilds_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class TCanvas;
  // The picture as a bitmap for pixel access: an empty one first becomes a
  // white bitmap of the pane's current size; another kind throws.
  TPicture& bitmapPicture();
  QRect pictureRect() const;
  const QImage& displayCopy(const QSize& size);

  TPicture picture_;
  TCanvas canvas_{*this};
  bool autoSize_ = false;
  bool stretch_ = false;
  bool proportional_ = false;
  bool center_ = false;
  QImage scaled_;                 // display copy
  std::uint64_t scaledGeneration_ = ~0ull;
  QSize scaledFor_;
  std::uint64_t scaledBuilds_ = 0;
};

}  // namespace platform
