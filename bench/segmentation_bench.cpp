// The level analysis and one cell edit over large scans, each against the
// memory floor of the bytes it must move: a plain parallel copy of the
// picture, and a plain copy of the cell's pixels.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/copy_pixels.h"
#include "foundation/row_bands.h"
#include "segmentation/automatic_levels.h"
#include "segmentation/cell_geometry.h"
#include "segmentation/level_analysis.h"
#include "segmentation/memory_form.h"
#include "segmentation/smooth_threshold.h"
#include "speed_ratios.h"

namespace {

using namespace segmentation;
using foundation::PixelWord;
using foundation::Surface;
using foundation::wordOf;

// Paper lit unevenly, brighter towards the lower right, with dark text-like
// strokes and a little grain: the dim corner's cells fall below the limit.
MemoryPicture syntheticScan(std::int32_t side) {
  MemoryPicture scan = MemoryPicture::bitmap(side, side);
  const Surface pixels = scan.surface(side, side);
  foundation::forEachRowBand(0, side - 1, side, [&](std::int64_t first, std::int64_t last, int) {
    for (auto y = static_cast<std::int32_t>(first); y <= last; ++y) {
      PixelWord* row = pixels.row(y);
      for (std::int32_t x = 0; x < side; ++x) {
        const std::int32_t light = static_cast<std::int32_t>(70 + 150 * (std::int64_t{x} + y) / (2 * std::int64_t{side}));
        const bool stroke = (y % 48 < 3 && x % 400 < 330) || ((x + 2 * std::int64_t{y}) % 211 < 2);
        const std::uint32_t grain =
            (static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u) >> 28;
        const std::int32_t red = (stroke ? light / 4 : light) + static_cast<std::int32_t>(grain);
        row[x] = wordOf(red | (red << 8) | (red << 16));
      }
    }
  });
  return scan;
}

// A window just after opening the scan: region = the whole picture.
std::unique_ptr<MemoryForm> scanForm(std::int32_t side) {
  auto form = std::make_unique<MemoryForm>();
  form->source = syntheticScan(side);
  form->work = form->source;
  form->fields[static_cast<int>(Field::X2)] = std::to_string(side);
  form->fields[static_cast<int>(Field::Y2)] = std::to_string(side);
  form->fields[static_cast<int>(Field::Level1)] = "128";
  form->fields[static_cast<int>(Field::Level2)] = "103";
  form->connectHandlers();
  return form;
}

std::string sizeName(std::int32_t side) { return std::to_string(side) + "x" + std::to_string(side); }

// Edits of the middle cell, as a user types into its field after an analysis,
// against copying that cell's pixels from one picture into another.
double cellEditRatio(std::int32_t side) {
  std::unique_ptr<MemoryForm> form = scanForm(side);
  runLevelAnalysis(*form);
  const CellGeometry cells = CellGeometry::of(1, 1, side, side);
  const std::int32_t left = cells.left(5);
  const std::int32_t top = cells.top(5);
  const auto cellWidth = static_cast<std::size_t>(cells.cw);
  const foundation::ConstSurface source = form->source.surface(0, 0);
  std::vector<PixelWord> copy(cellWidth * static_cast<std::size_t>(cells.ch));
  auto cellCopy = [&] {
    for (std::int32_t y = 0; y < cells.ch; ++y) {
      std::memcpy(copy.data() + y * cellWidth, source.row(top + y) + left, cellWidth * sizeof(PixelWord));
    }
  };

  bool high = false;
  auto edit = [&] {
    high = !high;
    form->log.clear();
    form->setCellText(5, 5, high ? "121" : "120");
  };
  edit();  // the first edit after the analysis may copy the whole picture
  const Fastest fastest = timeInTurn("cell_copy/" + sizeName(side), cellCopy, "cell_edit/" + sizeName(side), edit);
  return fastest.subject / fastest.floor;
}

// The whole analysis against a parallel copy of the picture, with the same
// threads as the analysis gets.
double analysisRatio(std::int32_t side) {
  std::unique_ptr<MemoryForm> form = scanForm(side);
  MemoryPicture target = MemoryPicture::bitmap(side, side);
  const foundation::ConstSurface source = form->source.surface(0, 0);
  const Surface targetPixels = target.surface(0, 0);
  runLevelAnalysis(*form);  // the view picture takes its size once
  const Fastest fastest = timeInTurn(
      "parallel_copy/" + sizeName(side), [&] { foundation::copyPixels(source, targetPixels); },
      "analysis/" + sizeName(side), [&] {
        form->log.clear();
        runLevelAnalysis(*form);
      });
  return fastest.subject / fastest.floor;
}

// The automatic levels of a 27 x 27 grid and the smooth threshold between
// them, the batch's finer mode beyond the analysis, against the analysis
// itself on the same picture.
double automaticRatio(std::int32_t side) {
  std::unique_ptr<MemoryForm> form = scanForm(side);
  runLevelAnalysis(*form);
  const foundation::ConstSurface source = form->source.surface(0, 0);
  const Surface work = form->work.surface(0, 0);
  const CellGeometry cells = CellGeometry::of(1, 1, side, side, 27);
  const Fastest fastest = timeInTurn(
      "analysis/" + sizeName(side),
      [&] {
        form->log.clear();
        runLevelAnalysis(*form);
      },
      "automatic_levels_smooth/" + sizeName(side),
      [&] { binarizeSmoothly(source, work, cells, automaticLevels(source, cells), 0); });
  return fastest.subject / fastest.floor;
}

}  // namespace

std::vector<SpeedRatio> measureCellEditAndAnalysis() {
  const double automatic = automaticRatio(8192);
  const double analysis = analysisRatio(8192);
  double cellEdit = cellEditRatio(8192);
  try {
    cellEdit = std::max(cellEdit, cellEditRatio(16384));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "cell edit at 16384 x 16384 not measured: not enough memory\n");
  }
  return {{"cell edit/cell copy", cellEdit, 3.0},
          {"analysis/parallel copy", analysis, 1.6},
          {"automatic levels and smooth threshold/analysis", automatic, 1.5}};
}
