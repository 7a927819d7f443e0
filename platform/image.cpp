#include "platform/image.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/pixels_of.h"
#include "platform/scan_file.h"

namespace platform {

namespace {

// The part of `area` inside a picture of `size`.
QRect rectOf(const foundation::Area& area, QSize size) {
  if (area.empty()) return {};
  auto clamped = [](std::int64_t value, int limit) { return static_cast<int>(std::clamp<std::int64_t>(value, -1, limit)); };
  return QRect(QPoint(0, 0), size) & QRect(QPoint(clamped(area.columns.first, size.width()), clamped(area.rows.first, size.height())),
                                           QPoint(clamped(area.columns.last, size.width()), clamped(area.rows.last, size.height())));
}

}  // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const TPicture& other) {
  picture_.AssignReusingMemory(other);
  pictureChanged();
}

void TImage::SetPictureSharingPixels(const TPicture& other) {
  picture_ = other;
  pictureChanged();
}

bool TImage::FillLater(std::span<const foundation::Area> areas, foundation::PixelWord word) {
  if (picture_.Kind() != GraphicKind::Bitmap) return false;
  picture_.FillLater(areas, word);
  update();
  return true;
}

void TImage::LoadPicture(const QString& fileName) {
  picture_.LoadFromFile(fileName);
  pictureChanged();
}

void TImage::LoadScan(const QString& fileName) {
  picture_ = ScanFile(fileName).Page(0);
  pictureChanged();
}

void TImage::pictureChanged() {
  if (settings_.autoSize) resize(geometryFor(size()).pane);
  update();
}

TPicture& TImage::bitmapPicture() {
  if (picture_.Empty()) {
    QImage blank(width(), height(), QImage::Format_RGBX8888);
    blank.fill(Qt::white);
    picture_.SetBitmap(std::move(blank));
    pictureChanged();
  }
  if (picture_.Kind() != GraphicKind::Bitmap) throw EInvalidOperation(messages::notABitmap);
  return picture_;
}

void TImage::SetAutoSize(bool on) {
  settings_.autoSize = on;
  pictureChanged();
}

void TImage::SetStretch(bool on) {
  settings_.stretch = on;
  update();
}

void TImage::SetProportional(bool on) {
  settings_.proportional = on;
  update();
}

void TImage::SetCenter(bool on) {
  settings_.center = on;
  update();
}

PaneGeometry TImage::geometryFor(QSize pane) const {
  return paneGeometry(pane, QSize(picture_.Width(), picture_.Height()), picture_.Kind() != GraphicKind::Icon,
                      settings_);
}

// The picture scaled to `size`, kept until the picture or the size changes.
// Nearest-pixel sampling touches only the target's pixels, so a picture of a
// hundred million pixels scales in a moment.
const QImage& TImage::displayCopy(const QSize& size) {
  if (scaledGeneration_ != picture_.Generation() || scaledFor_ != size) {
    // Fills still pending are written on a copy, not on the picture, whose
    // pixels may stay shared; without the memory for it they are not shown.
    QImage picture = picture_.PixelsBeneathPendingFills();
    if (!picture_.PendingFills().empty()) {
      QImage filled = picture.copy();
      if (!filled.isNull()) {
        picture_.PendingFills().writeTo(pixelsOf(filled));
        picture = std::move(filled);
      }
    }
    scaled_ = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    scaledGeneration_ = picture_.Generation();
    scaledFor_ = size;
    ++scaledBuilds_;
  }
  return scaled_;
}

void TImage::paintEvent(QPaintEvent* event) {
  const QImage& picture = picture_.PixelsBeneathPendingFills();
  if (picture_.Empty() || picture.isNull()) return;
  const QRect target = geometryFor(size()).picture;
  const QRect exposed = event->rect() & target;
  if (exposed.isEmpty()) return;
  QPainter painter(this);
  if (target.size() == picture.size()) {
    // Actual size: only the exposed part of the picture is drawn, then the
    // fills still pending over it, so that its pixels may stay shared.
    painter.drawImage(exposed.topLeft(), picture, exposed.translated(-target.topLeft()));
    for (const foundation::PendingFills::Fill& fill : picture_.PendingFills().fills) {
      const QRect shown = rectOf(fill.area, picture.size()).translated(target.topLeft()) & exposed;
      if (!shown.isEmpty()) painter.fillRect(shown, qColourOf(foundation::colourOf(fill.word)));
    }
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
