#include "tests/support/memory_form.h"

#include <stdexcept>

#include "foundation/copy_pixels.h"
#include "foundation/outline.h"
#include "platform/messages.h"
#include "segmentation/colour.h"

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
  commandStart_ = work.generation();
  FieldForm::cellChanged(row, column);
  commandStart_.reset();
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

void MemoryForm::copyWholeWorkToView() {
  mirrored_ = false;
  if (sameBitmapShape(view, work)) {
    foundation::copyPixels(work.pixels(), view.surface(0, 0));  // reuses the view's memory
  } else {
    view = work;
  }
  viewRecord_.copiedWhole(work.generation(), view.generation());
}

void MemoryForm::copyWorkToView() {
  log.push_back("copy");
  if (mirrored_) {
    mirrored_ = false;
    viewRecord_.copiedWhole(work.generation(), view.generation());
    return;
  }
  copyWholeWorkToView();
}

Surface MemoryForm::workMirror() {
  if (work.kind() != MemoryPicture::Kind::Bitmap) return {};
  if (!sameBitmapShape(view, work)) view = MemoryPicture::bitmap(work.width(), work.height());
  mirrored_ = true;
  return view.surface(0, 0);
}

std::optional<std::vector<foundation::Area>> MemoryForm::areasToRefresh(foundation::Area changed) const {
  if (!commandStart_ || !sameBitmapShape(view, work)) return std::nullopt;
  return viewRecord_.areasToRefresh(*commandStart_, view.generation(), changed);
}

Surface MemoryForm::workMirror(foundation::Area changed) {
  if (!areasToRefresh(changed)) return {};
  const std::uint64_t before = view.generation();
  const Surface pixels = view.surface(0, 0);
  viewRecord_.mirroring(before, view.generation(), changed);
  return pixels;
}

void MemoryForm::copyWorkToView(foundation::Area changed) {
  log.push_back("copy");
  mirrored_ = false;
  const std::optional<std::vector<foundation::Area>> areas = areasToRefresh(changed);
  if (!areas) {
    copyWholeWorkToView();
    return;
  }
  const Surface to = view.surface(0, 0);
  for (const foundation::Area& area : *areas) foundation::copyPixels(work.pixels(), to, area);
  viewRecord_.copiedWhole(work.generation(), view.generation());
}

void MemoryForm::frameRegionOnView(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  log.push_back("view");
  const bool wasBitmap = view.kind() == MemoryPicture::Kind::Bitmap;
  const std::uint64_t before = view.generation();
  const Surface pixels = view.surface(paneWidth, paneHeight);
  const std::vector<foundation::Area> sides = foundation::outlineSides(left, top, right, bottom);
  foundation::fillAreas(pixels, sides, wordOf(frameColour));
  if (wasBitmap) {
    viewRecord_.wroteOnCopy(before, view.generation(), sides);
  } else {
    viewRecord_.forget();
  }
}

}  // namespace segmentation
