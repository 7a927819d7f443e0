/*
 * Takes one picture file from opening to a saved result without a display. BatchInput reads the
 * headers first and decodes a page only when asked; BatchForm then holds that page as a source and
 * a work bitmap beside its fields. processPicture gives each page a fresh form and hands both to
 * processPage, which opens, sets the fields and analyses, in that order, since each step reads
 * what the one before it wrote. Finished work pictures are saved directly as BMP or gathered into
 * one bilevel file that is saved after the last page.
 */
#include "batch/batch_form.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "codecs/bilevel_file.h"
#include "codecs/bmp_layout.h"
#include "codecs/bmp_reader.h"
#include "codecs/errors.h"
#include "codecs/messages.h"
#include "codecs/picture_kinds.h"
#include "codecs/picture_limits.h"
#include "segmentation/automatic_levels.h"
#include "segmentation/cell_edit.h"
#include "segmentation/initial_texts.h"
#include "segmentation/number_text.h"
#include "segmentation/smooth_analysis.h"
#include "segmentation/smooth_threshold.h"

#include <stdexcept>

namespace batch {
namespace {

// Where the cells do not reach (the strips at the region's right and bottom
// edges), a page without a level 1 takes its own: the lowest automatic level
// of the cells beside those strips (the last column and row) that hold
// pixels of the picture, so that a gutter or a dark margin running on into a
// strip stays paper there as in the cells beside it. Level 2 follows it
// unless the settings give one.
void takePageLevel(BatchForm& form, const settings::Settings& settings, int cellsPerSide) {
  const segmentation::CellGeometry cells = segmentation::regionCells(form, cellsPerSide);
  if (cells.cellsEmpty()) return;
  const foundation::ConstSurface source = form.sourcePixels();
  const std::vector<std::int32_t> levels = segmentation::automaticLevels(source, cells);
  // A cell counts when its span touches the picture at all: with a width of 100, a cell whose left
  // is 99 counts and one whose left is 100 does not.
  const auto inPicture = [&](int r, int c) {
    return std::int64_t{cells.right(c)} >= 0 && cells.left(c) < source.width &&
           std::int64_t{cells.bottom(r)} >= 0 && cells.top(r) < source.height;
  };
  // 256 stands for no cell found; if it is still there after the loop, level 1 is written as 0.
  std::int32_t lowest = 256;
  for (int k = 1; k <= cells.n; ++k) {
    // Walks the last column and the last row together. The corner cell comes up twice when k
    // reaches n, which does not change a minimum.
    for (const auto& [r, c] : {std::pair{k, cells.n}, std::pair{cells.n, k}}) {
      if (inPicture(r, c)) lowest = std::min(lowest, levels[static_cast<std::size_t>(cells.index(r, c))]);
    }
  }
  // Level 1 has to be written first: level 2 follows its change, so a level 2 from the settings,
  // set earlier with the other fields, must be put back afterwards.
  form.setText(segmentation::Field::Level1, segmentation::writeInteger(lowest == 256 ? 0 : lowest));
  if (settings.level2) form.setText(segmentation::Field::Level2, *settings.level2);
}

}  // namespace

// A side of 9 leaves finerGrid_ empty and the base class holds the texts, so both cell accessors
// must test for 9 before they touch finerGrid_.
BatchForm::BatchForm(int cellsPerSide) : cellsPerSide_(cellsPerSide) {
  if (cellsPerSide != 9) {
    finerGrid_.assign(static_cast<std::size_t>(cellsPerSide * cellsPerSide), segmentation::initialCellText);
  }
}

// Rows and columns count from 1: with 12 cells a side, row 2, column 3 is index 1 * 12 + 2 = 14.
// Checking both separately matters, since column 13 of row 1 would otherwise land on row 2.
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
  // An unchanged text stops here and runs no cell edit. A new one is stored before editCell is
  // called, so that cellText already gives it during the edit.
  if (held == text) return;
  held = text;
  segmentation::editCell(*this, row, column, cellsPerSide_);
}

BatchInput::BatchInput(const std::string& path, int page) {
  const std::optional<codecs::ScanKind> scan = codecs::scanKindOfExtension(codecs::extensionOf(path));
  const codecs::GraphicKind kind = scan ? codecs::GraphicKind::Bitmap : codecs::graphicKindOfName(path);
  // The file is opened before the kind is refused, so a failure to open is reported ahead of the
  // message that it is not a bitmap.
  file_ = std::make_unique<codecs::InputFile>(path);
  if (kind != codecs::GraphicKind::Bitmap) throw codecs::EInvalidOperation(codecs::messages::notABitmap);
  source_ = std::make_unique<codecs::FileSource>(file_->descriptor());
  if (scan) {
    reader_ = codecs::openScan(*scan, *source_, codecs::Limits{.maxPixels = codecs::maxPicturePixels()});
    page_ = reader_->page(page);
    return;
  }
  // Its headers only: the pixel data is checked as it is read.
  bitmap_ = true;
  const codecs::BitmapLayout layout = codecs::checkBitmapHeaders(*source_);
  page_ = {static_cast<std::int32_t>(layout.width), static_cast<std::int32_t>(layout.height), std::nullopt};
}

// Members go in reverse order of declaration: the reader first, then the source it was opened on,
// then the file whose descriptor the source was given.
BatchInput::~BatchInput() = default;

int BatchInput::pageCount() const { return bitmap_ ? 1 : reader_->pageCount(); }

// The width is widened before multiplying: 50000 x 50000 is 2,500,000,000, beyond 32 bits. A
// bitmap has one page, so its index is not looked at.
std::int64_t BatchInput::pagePixels(int index) {
  const codecs::PageInfo info = bitmap_ ? page_ : reader_->page(index);
  return std::int64_t{info.width} * info.height;
}

codecs::Bitmap BatchInput::page(int index) {
  // Only a bitmap gets here without a reader, and only on its first call; the constructor has
  // already opened one for a scan.
  if (!reader_) reader_ = codecs::openBitmap(*source_);
  return codecs::decodePage(*reader_, index);
}

void BatchForm::open(BatchInput& input) { open(input.page(0)); }

void BatchForm::open(codecs::Bitmap picture, const foundation::RowCopied& sourceRowCopied) {
  source_ = std::move(picture);
  // Copied from source_, because `picture` has been moved from by now.
  work_ = codecs::Bitmap(source_, sourceRowCopied);
  setText(segmentation::Field::X2, segmentation::writeInteger(source_.width()));
  setText(segmentation::Field::Y2, segmentation::writeInteger(source_.height()));
}

bool BatchForm::save(const std::string& path, codecs::Existing existing) const {
  if (work_.width() == 0) return false;  // nothing opened
  return codecs::saveNewFile(path, existing,
                             [this](int fd) { return codecs::writeBitmapFile(fd, work_.pixels(), work_.resolution()); });
}

foundation::ConstSurface BatchForm::sourcePixels() { return source_.pixels(); }

foundation::Surface BatchForm::workPixels() { return work_.pixels(); }

bool processPage(BatchForm& form, codecs::Bitmap picture, const settings::Settings& settings,
                 const Analysis& analysis, const std::atomic<bool>& stop,
                 std::optional<std::vector<std::int32_t>>* automaticLevels,
                 const foundation::RowCopied& sourceRowCopied) {
  // Opening writes x2 and y2, so it must come before applyFields, or the picture's size would
  // replace the region given in the settings.
  form.open(std::move(picture), sourceRowCopied);
  if (stop) return false;
  settings::applyFields(form, settings);
  // Needs the fields in place, since the cells are laid out from the form's region.
  if (analysis.grid == settings::GridUse::Otsu && !settings.level1) takePageLevel(form, settings, analysis.cellsPerSide);
  // Typed into the grid, the automatic levels would each run a cell edit
  // whose pixels the smooth threshold writes again: they go straight to it.
  const bool smoothAutomatic = analysis.smooth && analysis.grid == settings::GridUse::Otsu;
  if (smoothAutomatic) {
    // The analysis writes no pixel that the smooth threshold writes again.
    settings::applyObjectColour(form, settings);
    std::vector<std::int32_t> levels = segmentation::analyseThenSmoothBetweenAutomaticLevels(form, analysis.cellsPerSide);
    if (automaticLevels) *automaticLevels = std::move(levels);
  } else {
    settings::applyAnalysis(form, settings, analysis.grid, analysis.cellsPerSide);
    // Smooths between the levels that applyAnalysis has just left in the grid, so it cannot run
    // earlier.
    if (analysis.smooth) segmentation::smoothGrid(form, analysis.cellsPerSide);
  }
  return true;
}

namespace {

// The pages done for `page` in the format: page -1 in TIFF is every page.
std::pair<int, int> pagesDone(const BatchInput& input, int page, ResultFormat format) {
  // With three pages in the input, page -1 gives {0, 2} for TIFF but {0, 0} for PNG or BMP; page 2
  // gives {2, 2} in each format.
  const int first = std::max(page, 0);
  return {first, page < 0 && format == ResultFormat::Tiff ? input.pageCount() - 1 : first};
}

}  // namespace

std::int64_t largestPagePixels(BatchInput& input, int page, ResultFormat format) {
  const auto [first, last] = pagesDone(input, page, format);
  std::int64_t largest = 0;
  for (int index = first; index <= last; ++index) largest = std::max(largest, input.pagePixels(index));
  return largest;
}

Done processPicture(BatchInput& input, int page, ResultFormat format, const std::string& output,
                    const settings::Settings& settings, const Analysis& analysis, codecs::Existing existing,
                    const std::atomic<bool>& stop, const PageDone& pageDone, const PageOpening& pageOpening) {
  const auto [first, last] = pagesDone(input, page, format);
  std::optional<codecs::BilevelFile> bilevel;
  // Stays empty for a format without a bilevel kind; below, that is what selects the direct save.
  if (const std::optional<codecs::BilevelFormat> kind = bilevelFormatOf(format)) bilevel.emplace(*kind);
  for (int index = first; index <= last; ++index) {
    BatchForm form(analysis.cellsPerSide);
    std::optional<std::vector<std::int32_t>> automaticLevels;
    codecs::Bitmap picture = input.page(index);
    // The size is read and the callback run before `picture` is moved into processPage.
    const foundation::RowCopied sourceRowCopied =
        pageOpening ? pageOpening(picture.width(), picture.height()) : foundation::RowCopied{};
    // The second test of `stop` catches a request that came during the analysis, after processPage
    // had made its own check.
    if (!processPage(form, std::move(picture), settings, analysis, stop, &automaticLevels, sourceRowCopied) || stop) {
      return Done::Stopped;
    }
    codecs::PackedRowSeen seen;
    if (pageDone) seen = pageDone(form, automaticLevels ? &*automaticLevels : nullptr);
    // Returning from inside the loop loses no page: pagesDone gives more than one only for TIFF,
    // which goes through `bilevel`.
    if (!bilevel) {
      if (seen) codecs::packRows(form.work().pixels(), codecs::InkRule(form.objectColour()), false, seen);
      return form.save(output, existing) ? Done::Written : Done::NameTaken;
    }
    bilevel->addPage(form.work().pixels(), form.objectColour(), form.work().resolution(), seen);
  }
  // Reached only when each page has been added, so a stop or an exception on a later page leaves
  // no partial result under the name.
  return bilevel->saveAsNewFile(output, existing) ? Done::Written : Done::NameTaken;
}

}  // namespace batch
