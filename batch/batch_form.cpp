#include "batch/batch_form.h"

#include <QFileInfo>
#include <algorithm>
#include <optional>

#include "codecs/scan_reader.h"
#include "platform/bilevel_file.h"
#include "platform/bitmap_decoder.h"
#include "platform/exceptions.h"
#include "platform/file_io.h"
#include "platform/messages.h"
#include "platform/pixels_of.h"
#include "segmentation/automatic_levels.h"
#include "segmentation/cell_edit.h"
#include "segmentation/initial_texts.h"
#include "segmentation/number_text.h"
#include "segmentation/object_colour.h"
#include "segmentation/smooth_analysis.h"
#include "segmentation/smooth_threshold.h"

#include <stdexcept>

namespace batch {
namespace {

const platform::TPicture& bitmapOf(const platform::TPicture& picture) {
  if (picture.Kind() != platform::GraphicKind::Bitmap) throw platform::EInvalidOperation(platform::messages::notABitmap);
  return picture;
}

// Where the cells do not reach (the strips at the region's right and bottom
// edges), a page without a level 1 takes its own: the region's automatic
// level as one cell, Otsu's by the cells' rule. Level 2 follows it unless
// the settings give one.
void takePageLevel(BatchForm& form, const settings::Settings& settings) {
  const segmentation::CellGeometry region = segmentation::regionCells(form, 1);
  if (region.cellsEmpty()) return;
  form.setText(segmentation::Field::Level1,
               segmentation::writeInteger(segmentation::automaticLevels(form.sourcePixels(), region).front()));
  if (settings.level2) form.setText(segmentation::Field::Level2, *settings.level2);
}

}  // namespace

BatchForm::BatchForm(int cellsPerSide) : cellsPerSide_(cellsPerSide) {
  if (cellsPerSide != 9) {
    finerGrid_.assign(static_cast<std::size_t>(cellsPerSide * cellsPerSide), segmentation::initialCellText);
  }
}

std::size_t BatchForm::finerIndex(int row, int column) const {
  if (row < 1 || column < 1 || row > cellsPerSide_ || column > cellsPerSide_) throw std::out_of_range("no such cell");
  return static_cast<std::size_t>((row - 1) * cellsPerSide_ + (column - 1));
}

std::string BatchForm::cellText(int row, int column) const {
  return cellsPerSide_ == 9 ? FieldForm::cellText(row, column) : finerGrid_[finerIndex(row, column)];
}

void BatchForm::setCellText(int row, int column, const std::string& text) {
  if (cellsPerSide_ == 9) return FieldForm::setCellText(row, column, text);
  std::string& held = finerGrid_[finerIndex(row, column)];
  if (held == text) return;
  held = text;
  segmentation::editCell(*this, row, column, cellsPerSide_);
}

BatchInput::BatchInput(const QByteArray& path, int page) : file_(QFile::decodeName(path)) {
  const std::optional<codecs::ScanKind> scan =
      codecs::scanKindOfExtension(QFileInfo(file_.fileName()).suffix().toStdString());
  const platform::GraphicKind kind = scan ? platform::GraphicKind::Bitmap : platform::TPicture::KindOfFile(file_.fileName());
  platform::openForReading(file_, path);
  if (kind != platform::GraphicKind::Bitmap) throw platform::EInvalidOperation(platform::messages::notABitmap);
  if (scan) {
    scan_ = std::make_unique<platform::ScanFile>(file_, *scan);
    size_ = scan_->PageSize(page);
    return;
  }
  size_ = platform::bitmapSizeOf(file_);
  file_.seek(0);
}

BatchInput::~BatchInput() = default;

int BatchInput::pageCount() const { return scan_ ? scan_->PageCount() : 1; }

platform::TPicture BatchInput::page(int index) {
  if (scan_) return scan_->Page(index);
  platform::TPicture picture;
  picture.LoadFromOpenFile(file_, platform::GraphicKind::Bitmap);
  return picture;
}

void BatchForm::open(BatchInput& input) { open(input.page(0)); }

void BatchForm::open(platform::TPicture picture) {
  source_ = std::move(picture);
  work_ = source_;
  setText(segmentation::Field::X2, segmentation::writeInteger(source_.Width()));
  setText(segmentation::Field::Y2, segmentation::writeInteger(source_.Height()));
}

bool BatchForm::save(const QByteArray& path, platform::Existing existing) const {
  return work_.SaveAsNewFile(path, existing);
}

foundation::ConstSurface BatchForm::sourcePixels() { return platform::pixelsOf(bitmapOf(source_).Bitmap()); }

foundation::Surface BatchForm::workPixels() {
  bitmapOf(work_);
  return platform::pixelsOf(work_.MutableBitmap());
}

void BatchForm::refuseUnlessBitmap() const { bitmapOf(work_); }

bool processPage(BatchForm& form, platform::TPicture picture, const settings::Settings& settings,
                 const Analysis& analysis, const std::atomic<bool>& stop,
                 std::vector<std::int32_t>* automaticLevels) {
  form.open(std::move(picture));
  if (stop) return false;
  settings::applyFields(form, settings);
  form.refuseUnlessBitmap();
  if (analysis.grid == settings::GridUse::Otsu && !settings.level1) takePageLevel(form, settings);
  // Typed into the grid, the automatic levels would each run a cell edit
  // whose pixels the smooth threshold writes again: they go straight to it.
  const bool smoothAutomatic = analysis.smooth && analysis.grid == settings::GridUse::Otsu;
  if (smoothAutomatic) {
    // "ч/б" as applyAnalysis presses it; the analysis writes no pixel that the smooth threshold writes again.
    if (settings.objectColour && *settings.objectColour != form.objectColour()) segmentation::toggleObjectColour(form);
    std::vector<std::int32_t> levels = segmentation::analyseThenSmoothBetweenAutomaticLevels(form, analysis.cellsPerSide);
    if (automaticLevels) *automaticLevels = std::move(levels);
  } else {
    settings::applyAnalysis(form, settings, analysis.grid, analysis.cellsPerSide);
    if (analysis.smooth) segmentation::smoothGrid(form, analysis.cellsPerSide);
  }
  return true;
}

Done processPicture(BatchInput& input, int page, ResultFormat format, const QByteArray& output,
                    const settings::Settings& settings, const Analysis& analysis, platform::Existing existing,
                    const std::atomic<bool>& stop, const PageDone& pageDone) {
  const int first = std::max(page, 0);
  const int last = page < 0 && format == ResultFormat::Tiff ? input.pageCount() - 1 : first;
  std::optional<platform::BilevelFile> bilevel;
  if (const std::optional<platform::BilevelFormat> kind = bilevelFormatOf(format)) bilevel.emplace(*kind);
  for (int index = first; index <= last; ++index) {
    BatchForm form(analysis.cellsPerSide);
    const bool smoothAutomatic = analysis.smooth && analysis.grid == settings::GridUse::Otsu;
    std::vector<std::int32_t> automaticLevels;
    if (!processPage(form, input.page(index), settings, analysis, stop, &automaticLevels) || stop) {
      return Done::Stopped;
    }
    if (pageDone) pageDone(form, smoothAutomatic ? &automaticLevels : nullptr);
    if (!bilevel) return form.save(output, existing) ? Done::Written : Done::NameTaken;
    bilevel->AddPage(form.work(), form.objectColour());
  }
  return bilevel->SaveAsNewFile(output, existing) ? Done::Written : Done::NameTaken;
}

Done processPicture(BatchInput& input, const QByteArray& output, const settings::Settings& settings,
                    const Analysis& analysis, platform::Existing existing, const std::atomic<bool>& stop) {
  return processPicture(input, 0, ResultFormat::Bmp, output, settings, analysis, existing, stop);
}

}  // namespace batch
