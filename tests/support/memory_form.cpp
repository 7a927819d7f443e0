#include "tests/support/memory_form.h"

#include <stdexcept>

#include "foundation/copy_pixels.h"
#include "platform/messages.h"

namespace segmentation {

using foundation::Colour;
using foundation::ConstSurface;
using foundation::Surface;
using foundation::colourOf;
using foundation::invalidColour;
using foundation::wordOf;

namespace {

std::uint64_t nextGeneration() {
  static std::uint64_t counter = 0;
  return ++counter;
}

}  // namespace

MemoryPicture MemoryPicture::bitmap(std::int32_t width, std::int32_t height, Colour fill) {
  MemoryPicture picture;
  picture.generation_ = nextGeneration();
  picture.kind_ = Kind::Bitmap;
  picture.width_ = width;
  picture.height_ = height;
  picture.words_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), wordOf(fill));
  return picture;
}

MemoryPicture MemoryPicture::notBitmap() {
  MemoryPicture picture;
  picture.kind_ = Kind::NotBitmap;
  picture.generation_ = nextGeneration();
  return picture;
}

Colour MemoryPicture::pixel(std::int64_t x, std::int64_t y) const {
  if (kind_ != Kind::Bitmap || x < 0 || y < 0 || x >= width_ || y >= height_) return invalidColour;
  return colourOf(words_[static_cast<std::size_t>(y * width_ + x)]);
}

void MemoryPicture::setPixel(std::int64_t x, std::int64_t y, Colour colour) {
  if (kind_ != Kind::Bitmap || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  words_[static_cast<std::size_t>(y * width_ + x)] = wordOf(colour);
  generation_ = nextGeneration();
}

Surface MemoryPicture::surface(std::int32_t paneWidth, std::int32_t paneHeight) {
  if (kind_ == Kind::NotBitmap) throw std::runtime_error(platform::messages::notABitmap);
  if (kind_ == Kind::Empty) *this = bitmap(paneWidth, paneHeight);
  generation_ = nextGeneration();
  return {words_.data(), width_, height_, width_};
}

ConstSurface MemoryPicture::pixels() const {
  if (kind_ != Kind::Bitmap) return {};
  return {words_.data(), width_, height_, width_};
}

bool MemoryPicture::operator==(const MemoryPicture& other) const {
  return kind_ == other.kind_ && width_ == other.width_ && height_ == other.height_ && words_ == other.words_;
}

const char* fieldName(Field field) {
  switch (field) {
    case Field::X1: return "X1";
    case Field::Y1: return "Y1";
    case Field::X2: return "X2";
    case Field::Y2: return "Y2";
    case Field::Level1: return "Level1";
    case Field::Level2: return "Level2";
    case Field::PerMille: return "PerMille";
    case Field::LargestCount: return "LargestCount";
    case Field::Limit: return "Limit";
  }
  return "?";
}

void MemoryForm::connectHandlers() { handlersConnected_ = true; }

void MemoryForm::fieldChanged(Field field) {
  log.push_back(std::string(fieldName(field)) + "=" + text(field));
  if (handlersConnected_) FieldForm::fieldChanged(field);
}

void MemoryForm::cellChanged(int row, int column) {
  log.push_back("cell(" + std::to_string(row) + "," + std::to_string(column) + ")=" + cellText(row, column));
  if (!handlersConnected_) return;
  // A connected handler's run is one command for the view copy.
  foundation::ViewCopy view(viewState_, *this);
  const std::optional<std::uint64_t> outer = view.beginCommand();
  FieldForm::cellChanged(row, column);
  view.endCommand(outer);
}

void MemoryForm::setArmedFlag(std::int32_t flag) {
  armed = flag;
  log.push_back("armed=" + std::to_string(flag));
}

void MemoryForm::setObjectColour(std::int32_t colour) {
  object = colour;
  log.push_back("object=" + std::to_string(colour));
}

ConstSurface MemoryForm::sourcePixels() {
  log.push_back("source");
  return source.surface(paneWidth, paneHeight);
}

Surface MemoryForm::workPixels() {
  log.push_back("work");
  return work.surface(paneWidth, paneHeight);
}

namespace {

bool sameBitmapShape(const MemoryPicture& a, const MemoryPicture& b) {
  return a.kind() == MemoryPicture::Kind::Bitmap && b.kind() == MemoryPicture::Kind::Bitmap &&
         a.width() == b.width() && a.height() == b.height();
}

}  // namespace

bool MemoryForm::viewIsOwnBitmapLikeWork() const { return sameBitmapShape(view, work); }

void MemoryForm::copyWholeToView() {
  if (sameBitmapShape(view, work)) {
    foundation::copyPixels(work.pixels(), view.surface(0, 0));  // reuses the view's memory
  } else {
    view = work;
  }
}

Surface MemoryForm::makeViewLikeWork() {
  if (work.kind() != MemoryPicture::Kind::Bitmap) return {};
  if (!sameBitmapShape(view, work)) view = MemoryPicture::bitmap(work.width(), work.height());
  return view.surface(0, 0);
}

Surface MemoryForm::viewCanvas(bool& wasBitmap) {
  log.push_back("view");
  wasBitmap = view.kind() == MemoryPicture::Kind::Bitmap;
  return view.surface(paneWidth, paneHeight);
}

}  // namespace segmentation
