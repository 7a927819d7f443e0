/*
 * Keeps pictures in memory with pixels shared between copies, and a form that logs what is done to
 * it. Reads go through words(), which first writes any postponed fills; writes go through
 * surface(), which also makes the pixels this picture's own and gives it a new generation. The
 * form's overrides add their log line first and then call the base class or the picture.
 */
#include "tests/support/memory_form.h"

#include <stdexcept>

#include "platform/messages.h"

namespace segmentation {

using foundation::Colour;
using foundation::ConstSurface;
using foundation::Surface;
using foundation::colourOf;
using foundation::invalidColour;
using foundation::wordOf;

namespace {

// One counter serves all pictures. It starts handing out at 1, so 0 is left to pictures that were
// never given content.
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
  // Rows lie one after another without padding: 60 x 40 takes 2400 words. Both factors are widened
  // before the multiplication.
  picture.words_ = std::make_shared<std::vector<foundation::PixelWord>>(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height), wordOf(fill));
  return picture;
}

// No pixel vector is made, so words() must not be called on such a picture.
MemoryPicture MemoryPicture::notBitmap() {
  MemoryPicture picture;
  picture.kind_ = Kind::NotBitmap;
  picture.generation_ = nextGeneration();
  return picture;
}

// Other holders keep the old vector. With one holder or none, nothing is copied.
void MemoryPicture::detach() const {
  if (words_.use_count() > 1) words_ = std::make_shared<std::vector<foundation::PixelWord>>(*words_);
}

const std::vector<foundation::PixelWord>& MemoryPicture::words() const {
  if (!pending_.empty()) {
    // Must come before the fills are written, or they would also appear in pictures that share the
    // vector.
    detach();
    pending_.writeTo({words_->data(), width_, height_, width_});
    pending_ = {};
  }
  return *words_;
}

Colour MemoryPicture::pixel(std::int64_t x, std::int64_t y) const {
  if (kind_ != Kind::Bitmap || x < 0 || y < 0 || x >= width_ || y >= height_) return invalidColour;
  // y is 64 bits wide, so the index is too: (5, 2) in a picture 60 wide is word 125.
  return colourOf(words()[static_cast<std::size_t>(y * width_ + x)]);
}

void MemoryPicture::setPixel(std::int64_t x, std::int64_t y, Colour colour) {
  if (kind_ != Kind::Bitmap || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // The pane size does not matter here, since the picture is already a bitmap.
  surface(0, 0).row(static_cast<std::int32_t>(y))[x] = wordOf(colour);
}

Surface MemoryPicture::surface(std::int32_t paneWidth, std::int32_t paneHeight) {
  if (kind_ == Kind::NotBitmap) throw std::runtime_error(platform::messages::notABitmap);
  if (kind_ == Kind::Empty) *this = bitmap(paneWidth, paneHeight);
  // words() detaches only when fills are pending, so the detach after it is still needed before
  // handing out writable memory. The new generation is given even if the caller then writes
  // nothing.
  words();
  detach();
  generation_ = nextGeneration();
  return {words_->data(), width_, height_, width_};
}

ConstSurface MemoryPicture::pixels() const {
  if (kind_ != Kind::Bitmap) return {};
  return {words().data(), width_, height_, width_};
}

// Only notes the fill, but renews the generation at once, because readers will see the changed
// pixels from now on.
void MemoryPicture::fillLater(std::span<const foundation::Area> areas, foundation::PixelWord word) {
  pending_.add(areas, word);
  generation_ = nextGeneration();
}

bool MemoryPicture::sharesBitmapWith(const MemoryPicture& other) const {
  // Compares addresses, not pixels. The kind checks keep two pictures without any vector from
  // counting as shared.
  return kind_ == Kind::Bitmap && other.kind_ == Kind::Bitmap && words_ == other.words_;
}

bool MemoryPicture::operator==(const MemoryPicture& other) const {
  if (kind_ != other.kind_ || width_ != other.width_ || height_ != other.height_) return false;
  return kind_ != Kind::Bitmap || words() == other.words();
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
  // Logged before the handler runs, so a level 1 change stands ahead of the level 2 change it
  // causes.
  log.push_back(std::string(fieldName(field)) + "=" + text(field));
  if (handlersConnected_) FieldForm::fieldChanged(field);
}

void MemoryForm::cellChanged(int row, int column) {
  log.push_back("cell(" + std::to_string(row) + "," + std::to_string(column) + ")=" + cellText(row, column));
  if (handlersConnected_) FieldForm::cellChanged(row, column);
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
  // Logged before the access, so the line is there even when surface throws.
  log.push_back("source");
  return source.surface(paneWidth, paneHeight);
}

Surface MemoryForm::workPixels() {
  log.push_back("work");
  return work.surface(paneWidth, paneHeight);
}

bool MemoryForm::fillViewLater(std::span<const foundation::Area> areas, foundation::PixelWord word) {
  // A refusal leaves no log line; viewCanvas logs the same "view" for its own access.
  if (view.kind() != MemoryPicture::Kind::Bitmap) return false;
  log.push_back("view");
  view.fillLater(areas, word);
  return true;
}

Surface MemoryForm::viewCanvas() {
  log.push_back("view");
  return view.surface(paneWidth, paneHeight);
}

}  // namespace segmentation
