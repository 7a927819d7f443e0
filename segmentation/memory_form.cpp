/*
 * Keeps the form's texts, flags and three pictures in memory and logs each changed text, flag or
 * colour set and picture request, in order. A text that really changes is stored, logged and then
 * passed to its handler, so changes made by the handler are logged after the one that caused them.
 * Handlers run only once connectHandlers has set them.
 */
#include "segmentation/memory_form.h"

#include <stdexcept>

#include "foundation/copy_pixels.h"
#include "segmentation/cell_edit.h"
#include "segmentation/initial_texts.h"
#include "segmentation/level_analysis.h"

namespace segmentation {

using foundation::Colour;
using foundation::ConstSurface;
using foundation::Surface;
using foundation::colourOf;
using foundation::invalidColour;
using foundation::wordOf;

MemoryPicture MemoryPicture::bitmap(std::int32_t width, std::int32_t height, Colour fill) {
  MemoryPicture picture;
  picture.kind_ = Kind::Bitmap;
  picture.width_ = width;
  picture.height_ = height;
  // Both sides are widened before the multiplication, so a large picture's pixel count does not
  // overflow 32 bits.
  picture.words_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), wordOf(fill));
  return picture;
}

MemoryPicture MemoryPicture::notBitmap() {
  MemoryPicture picture;
  picture.kind_ = Kind::NotBitmap;
  return picture;
}

Colour MemoryPicture::pixel(std::int64_t x, std::int64_t y) const {
  if (kind_ != Kind::Bitmap || x < 0 || y < 0 || x >= width_ || y >= height_) return invalidColour;
  // Rows lie end to end without padding: at width 10, pixel (3, 2) is word 23.
  return colourOf(words_[static_cast<std::size_t>(y * width_ + x)]);
}

void MemoryPicture::setPixel(std::int64_t x, std::int64_t y, Colour colour) {
  if (kind_ != Kind::Bitmap || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  words_[static_cast<std::size_t>(y * width_ + x)] = wordOf(colour);
}

// An empty picture turns into a pane-sized bitmap at its first request and keeps that size, so
// later pane sizes have no effect on it. The surface points into words_ and is good only until the
// picture is replaced.
Surface MemoryPicture::surface(std::int32_t paneWidth, std::int32_t paneHeight) {
  if (kind_ == Kind::NotBitmap) throw std::runtime_error(notBitmapMessage);
  if (kind_ == Kind::Empty) *this = bitmap(paneWidth, paneHeight);
  return {words_.data(), width_, height_, width_};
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

MemoryForm::MemoryForm() {
  // The enum's value is the index into fields. Writing the texts directly leaves the log empty and
  // runs no handler.
  for (std::size_t field = 0; field < fields.size(); ++field) fields[field] = initialText(static_cast<Field>(field));
  for (auto& row : grid) row.fill(initialCellText);
}

// Both handlers hold this form's address, so they must not be used after it is gone.
void MemoryForm::connectHandlers() {
  onCellChange = [this](int row, int column) { editCell(*this, row, column); };
  onFieldChange = [this](Field field) {
    if (field == Field::Level1) updateLevel2(*this);
  };
}

std::string MemoryForm::text(Field field) const { return fields[static_cast<std::size_t>(field)]; }

void MemoryForm::setText(Field field, const std::string& text) {
  std::string& held = fields[static_cast<std::size_t>(field)];
  // An unchanged text is neither logged nor handled. With the handlers connected, setting Level1
  // from "0" to "100" logs "Level1=100", then "Level2=80" from the nested call.
  if (held == text) return;
  held = text;
  log.push_back(std::string(fieldName(field)) + "=" + text);
  if (onFieldChange) onFieldChange(field);
}

std::string MemoryForm::cellText(int row, int column) const { return grid.at(row - 1).at(column - 1); }

void MemoryForm::setCellText(int row, int column, const std::string& text) {
  std::string& held = grid.at(row - 1).at(column - 1);
  if (held == text) return;
  held = text;
  log.push_back("cell(" + std::to_string(row) + "," + std::to_string(column) + ")=" + text);
  if (onCellChange) onCellChange(row, column);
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

void MemoryForm::copyWorkToView() {
  log.push_back("copy");
  // Requiring two bitmaps also means surface(0, 0) below never has to create a picture of that
  // size.
  const bool sameBitmap = view.kind() == MemoryPicture::Kind::Bitmap && work.kind() == MemoryPicture::Kind::Bitmap &&
                          view.width() == work.width() && view.height() == work.height();
  if (sameBitmap) {
    foundation::copyPixels(work.surface(0, 0), view.surface(0, 0));  // reuses the view's memory
  } else {
    // Takes over the kind as well, so an empty work picture or one that is no bitmap is copied
    // without throwing.
    view = work;
  }
}

Surface MemoryForm::viewPixels() {
  log.push_back("view");
  return view.surface(paneWidth, paneHeight);
}

}  // namespace segmentation
