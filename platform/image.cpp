#include "platform/image.h"

#include <QPaintEvent>
#include <QPainter>

#include "foundation/copy_pixels.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/pixels_of.h"

namespace platform {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const TPicture& other) {
  picture_.AssignReusingMemory(other);
  copyRecord_.copiedWhole(other.Generation(), picture_.Generation());
  pictureChanged();
}

std::optional<std::vector<foundation::Area>> TImage::areasToRefresh(const TPicture& other, std::uint64_t otherBefore,
                                                                    foundation::Area changed) const {
  // Pixels shared with `other` are its own already; writing them would copy the whole picture.
  const bool shared = picture_.Bitmap().constBits() == other.Bitmap().constBits();
  if (!picture_.SameBitmapShape(other) || shared) return std::nullopt;
  return copyRecord_.areasToRefresh(otherBefore, picture_.Generation(), changed);
}

void TImage::SetPicture(const TPicture& other, std::uint64_t otherBefore, foundation::Area changed) {
  const std::optional<std::vector<foundation::Area>> areas = areasToRefresh(other, otherBefore, changed);
  if (!areas) {
    SetPicture(other);
    return;
  }
  const foundation::Surface pixels = pixelsOf(picture_.MutableBitmap());
  for (const foundation::Area& area : *areas) foundation::copyPixels(pixelsOf(other.Bitmap()), pixels, area);
  copyRecord_.copiedWhole(other.Generation(), picture_.Generation());
  pictureChanged();
}

foundation::Surface TImage::PrepareRefreshOf(const TPicture& other, std::uint64_t otherBefore,
                                             foundation::Area changed) {
  // A bitmap shared with a third picture would first be copied whole.
  if (!picture_.Bitmap().isDetached() || !areasToRefresh(other, otherBefore, changed)) return {};
  const std::uint64_t before = picture_.Generation();
  const foundation::Surface pixels = pixelsOf(picture_.MutableBitmap());
  copyRecord_.mirroring(before, picture_.Generation(), changed);
  return pixels;
}

foundation::Surface TImage::PrepareCopyOf(const TPicture& other) {
  if (other.Kind() != GraphicKind::Bitmap) return {};
  if (!picture_.SameBitmapShape(other) || !picture_.Bitmap().isDetached()) {
    QImage fresh(other.Bitmap().size(), other.Bitmap().format());
    if (fresh.isNull()) return {};
    picture_.SetBitmap(std::move(fresh));
  }
  const foundation::Surface pixels = pixelsOf(picture_.MutableBitmap());
  pictureChanged();
  return pixels;
}

void TImage::FinishCopyOf(const TPicture& other) {
  copyRecord_.copiedWhole(other.Generation(), picture_.Generation());
  update();
}

void TImage::LoadPicture(const QString& fileName) {
  picture_.LoadFromFile(fileName);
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
    scaled_ = picture_.Rendering()
                  .scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    scaledGeneration_ = picture_.Generation();
    scaledFor_ = size;
    ++scaledBuilds_;
  }
  return scaled_;
}

void TImage::paintEvent(QPaintEvent* event) {
  const QImage& picture = picture_.Rendering();
  if (picture_.Empty() || picture.isNull()) return;
  const QRect target = geometryFor(size()).picture;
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
