#include "batch/batch_form.h"

#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/pixels_of.h"
#include "segmentation/cell_edit.h"
#include "segmentation/initial_texts.h"
#include "segmentation/level_analysis.h"
#include "segmentation/number_text.h"
#include "segmentation/smooth_threshold.h"

#include <stdexcept>

namespace batch {
namespace {

const platform::TPicture& bitmapOf(const platform::TPicture& picture) {
  if (picture.Kind() != platform::GraphicKind::Bitmap) throw platform::EInvalidOperation(platform::messages::notABitmap);
  return picture;
}

}  // namespace

BatchForm::BatchForm(int cellsPerSide)
    : cellsPerSide_(cellsPerSide),
      grid_(static_cast<std::size_t>(cellsPerSide * cellsPerSide), segmentation::initialCellText) {
  for (std::size_t field = 0; field < fields_.size(); ++field) {
    fields_[field] = segmentation::initialText(static_cast<segmentation::Field>(field));
  }
}

void BatchForm::open(const QString& fileName) {
  source_.LoadFromFile(fileName);
  work_ = source_;
  setText(segmentation::Field::X2, segmentation::writeInteger(source_.Width()));
  setText(segmentation::Field::Y2, segmentation::writeInteger(source_.Height()));
}

void BatchForm::save(const QString& fileName) const { work_.SaveToFile(fileName, platform::SaveSync::Later); }

std::string BatchForm::text(segmentation::Field field) const { return fields_[static_cast<std::size_t>(field)]; }

void BatchForm::setText(segmentation::Field field, const std::string& text) {
  std::string& held = fields_[static_cast<std::size_t>(field)];
  if (held == text) return;
  held = text;
  // The window's only field change handler outside the grid.
  if (field == segmentation::Field::Level1) segmentation::updateLevel2(*this);
}

namespace {

std::size_t gridIndex(int row, int column, int cellsPerSide) {
  if (row < 1 || column < 1 || row > cellsPerSide || column > cellsPerSide) throw std::out_of_range("no such cell");
  return static_cast<std::size_t>((row - 1) * cellsPerSide + (column - 1));
}

}  // namespace

std::string BatchForm::cellText(int row, int column) const { return grid_[gridIndex(row, column, cellsPerSide_)]; }

void BatchForm::setCellText(int row, int column, const std::string& text) {
  std::string& held = grid_[gridIndex(row, column, cellsPerSide_)];
  if (held == text) return;
  held = text;
  segmentation::editCell(*this, row, column, cellsPerSide_);
}

foundation::ConstSurface BatchForm::sourcePixels() { return platform::pixelsOf(bitmapOf(source_).Bitmap()); }

foundation::Surface BatchForm::workPixels() {
  bitmapOf(work_);
  return platform::pixelsOf(work_.MutableBitmap());
}

void BatchForm::frameRegionOnView(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { bitmapOf(work_); }

bool processPicture(const QString& input, const QString& output, const settings::Settings& settings,
                    const Analysis& analysis, const std::atomic<bool>& stop) {
  BatchForm form(analysis.cellsPerSide);
  form.open(input);
  if (stop) return false;
  settings::applyFields(form, settings);
  settings::applyAnalysis(form, settings, analysis.grid, analysis.cellsPerSide);
  if (analysis.smooth) segmentation::smoothGrid(form, analysis.cellsPerSide);
  if (stop) return false;
  form.save(output);
  return true;
}

}  // namespace batch
