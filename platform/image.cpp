#include "platform/image.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/exceptions.h"
#include "platform/messages.h"

namespace platform {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::setPicture(const TPicture& other) {
  picture_.assignReusingMemory(other);
  pictureChanged();
}

void TImage::pictureChanged() {
  if (autoSize_) resize(picture_.Width(), picture_.Height());
  update();
}

TPicture& TImage::bitmapPicture() {
  if (picture_.empty()) {
    QImage blank(width(), height(), QImage::Format_RGBX8888);
    blank.fill(Qt::white);
    picture_.setBitmap(std::move(blank));
    pictureChanged();
  }
  if (picture_.kind() != GraphicKind::Bitmap) throw EInvalidOperation(messages::notABitmap);
  return picture_;
}

void TImage::setAutoSize(bool on) {
  autoSize_ = on;
  pictureChanged();
}

void TImage::setStretch(bool on) {
  stretch_ = on;
  update();
}

void TImage::setProportional(bool on) {
  proportional_ = on;
  update();
}

void TImage::setCenter(bool on) {
  center_ = on;
  update();
}

// Where the picture is drawn in the pane: scaled to the pane when stretched
// (keeping its aspect with Proportional, which also shrinks a picture larger
// than the pane when not stretched); otherwise at its own size.
QRect TImage::pictureRect() const {
  qint64 w = picture_.Width();
  qint64 h = picture_.Height();
  const qint64 cw = width();
  const qint64 ch = height();
  if (picture_.kind() != GraphicKind::Icon && (stretch_ || (proportional_ && (w > cw || h > ch)))) {
    if (proportional_ && w > 0 && h > 0) {
      // As large as the pane allows with the picture's aspect: the side that
      // limits fills the pane.
      if (cw * h <= ch * w) {
        h = cw * h / w;
        w = cw;
      } else {
        w = ch * w / h;
        h = ch;
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  QRect rect(0, 0, static_cast<int>(w), static_cast<int>(h));
  if (center_ && picture_.kind() != GraphicKind::Icon)
    rect.translate(static_cast<int>((cw - w) / 2), static_cast<int>((ch - h) / 2));
  return rect;
}

// The picture scaled to `size`, kept until the picture or the size changes.
// Nearest-pixel sampling touches only the target's pixels, so a picture of a
// hundred million pixels scales in a moment.
const QImage& TImage::displayCopy(const QSize& size) {
  if (scaledGeneration_ != picture_.generation() || scaledFor_ != size) {
    scaled_ = picture_.rendering()
                  .scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    scaledGeneration_ = picture_.generation();
    scaledFor_ = size;
    ++scaledBuilds_;
  }
  return scaled_;
}

void TImage::paintEvent(QPaintEvent* event) {
  const QImage& picture = picture_.rendering();
  if (picture_.empty() || picture.isNull()) return;
  const QRect target = pictureRect();
  const QRect exposed = event->rect() & target;
  if (exposed.isEmpty()) return;
  QPainter painter(this);
  if (target.size() == picture.size()) {
    // Actual size: only the exposed part of the picture is drawn.
    painter.drawImage(exposed.topLeft(), picture, exposed.translated(-target.topLeft()));
    return;
  }
  const QImage& scaled = displayCopy(target.size());
  painter.drawImage(exposed.topLeft(), scaled, exposed.translated(-target.topLeft()));
}

void TImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  update();
}

}  // namespace platform
