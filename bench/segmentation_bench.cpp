// The level analysis and one cell edit over large scans, each against the
// memory floor of the bytes it must move: the faster of a plain and a
// streaming parallel copy of the picture, and a plain copy of the cell's
// pixels. The cell edit is measured on the test form and, as a person makes
// it, typed into the real window (offscreen). The batch's "--grid otsu
// --cells 27 --smooth" is measured against the analysis alone.
#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <emmintrin.h>

#include "batch/batch_form.h"
#include "codecs/bitmap.h"
#include "foundation/copy_pixels.h"
#include "foundation/row_bands.h"
#include "platform/picture.h"
#include "platform/pixels_of.h"
#include "segmentation/cell_geometry.h"
#include "segmentation/level_analysis.h"
#include "segmentation/smooth_analysis.h"
#include "tests/support/memory_form.h"
#include "speed_ratios.h"
#include "window/morvask551.h"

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

// The same scan as a bitmap picture, as the open command leaves it.
platform::TPicture scanPicture(std::int32_t side) {
  platform::TPicture scan;
  const MemoryPicture pixels = syntheticScan(side);
  QImage image(side, side, QImage::Format_RGBX8888);
  if (image.isNull()) throw std::bad_alloc();
  foundation::copyPixels(pixels.pixels(), platform::pixelsOf(image));
  scan.SetBitmap(std::move(image));
  return scan;
}

// The same scan as the batch's plain bitmap.
codecs::Bitmap scanBitmap(std::int32_t side) {
  const MemoryPicture pixels = syntheticScan(side);
  codecs::Bitmap scan(side, side);
  foundation::copyPixels(pixels.pixels(), scan.pixels());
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

// The floor of a cell edit: copying the middle cell's pixels of `source`
// into memory of their own.
class CellCopy {
 public:
  CellCopy(foundation::ConstSurface source, std::int32_t side)
      : source_(source), cells_(CellGeometry::of(1, 1, side, side)),
        copy_(static_cast<std::size_t>(cells_.cw) * static_cast<std::size_t>(cells_.ch)) {}
  void operator()() {
    const auto cellWidth = static_cast<std::size_t>(cells_.cw);
    for (std::int32_t y = 0; y < cells_.ch; ++y) {
      std::memcpy(copy_.data() + y * cellWidth, source_.row(cells_.top(5) + y) + cells_.left(5),
                  cellWidth * sizeof(PixelWord));
    }
  }

 private:
  foundation::ConstSurface source_;
  CellGeometry cells_;
  std::vector<PixelWord> copy_;
};

// Edits of the middle cell after an analysis, `typeLevel` typing a level
// into its field, against copying that cell's pixels.
template <class TypeLevel>
double cellEditRatio(const std::string& name, CellCopy& cellCopy, std::int32_t side, TypeLevel typeLevel) {
  bool high = false;
  auto edit = [&] {
    high = !high;
    typeLevel(high ? "121" : "120");
  };
  edit();  // the first edit after the analysis may copy the whole picture
  const Fastest fastest =
      timeInTurn("cell_copy/" + sizeName(side), std::ref(cellCopy), name + "/" + sizeName(side), edit);
  return fastest.subject / fastest.floor;
}

// On the test form.
double formCellEditRatio(std::int32_t side) {
  std::unique_ptr<MemoryForm> form = scanForm(side);
  runLevelAnalysis(*form);
  CellCopy cellCopy(form->source.surface(0, 0), side);
  return cellEditRatio("cell_edit", cellCopy, side, [&](const char* level) {
    form->log.clear();
    form->setCellText(5, 5, level);
  });
}

// Typed into the window's grid field after the window's own analysis, the
// scan in its source and work panes as the open command leaves them.
double windowCellEditRatio(std::int32_t side) {
  const platform::TPicture scan = scanPicture(side);
  TForm1 window;
  window.Image1->SetPicture(scan);
  window.Image2->SetPicture(window.Image1->Picture());
  window.Edit1->SetText(QString::number(side));
  window.Edit2->SetText(QString::number(side));
  window.Edit3->SetText(QStringLiteral("128"));
  window.Button3Click(window.Button3);
  CellCopy cellCopy(platform::pixelsOf(window.Image1->Picture().Bitmap()), side);
  return cellEditRatio("window_cell_edit", cellCopy, side,
                       [&](const char* level) { window.gridField(5, 5)->SetText(QString::fromLatin1(level)); });
}

// A parallel copy whose stores pass the cache by, as the analysis's do:
// every row's 16-byte pieces where the row allows, the rest plainly.
void streamingCopy(foundation::ConstSurface from, Surface to) {
  foundation::forEachRowBand(0, std::int64_t{from.height} - 1, from.width, [&](std::int64_t first, std::int64_t last, int) {
    for (auto y = static_cast<std::int32_t>(first); y <= last; ++y) {
      const PixelWord* source = from.row(y);
      PixelWord* target = to.row(y);
      std::int32_t x = 0;
      for (; x < from.width && reinterpret_cast<std::uintptr_t>(target + x) % 16 != 0; ++x) target[x] = source[x];
      for (; x + 4 <= from.width; x += 4) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + x),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x)));
      }
      for (; x < from.width; ++x) target[x] = source[x];
    }
    _mm_sfence();
  });
}

// The whole analysis against the faster of a plain and a streaming parallel
// copy of the picture, with the same threads as the analysis gets.
double analysisRatio(std::int32_t side) {
  std::unique_ptr<MemoryForm> form = scanForm(side);
  MemoryPicture target = MemoryPicture::bitmap(side, side);
  const foundation::ConstSurface source = form->source.surface(0, 0);
  const Surface targetPixels = target.surface(0, 0);
  runLevelAnalysis(*form);  // the work picture gets its own pixels once
  const Fastest fastest = timeInTurn({{"parallel_copy/" + sizeName(side), [&] { foundation::copyPixels(source, targetPixels); }},
                                      {"streaming_copy/" + sizeName(side), [&] { streamingCopy(source, targetPixels); }}},
                                     {"analysis/" + sizeName(side), [&] {
                                        form->log.clear();
                                        runLevelAnalysis(*form);
                                      }});
  return fastest.subject / fastest.floor;
}

// The batch's "--grid otsu --cells 27 --smooth" on a picture opened and its
// fields applied as the batch does, the analysis included, against the
// analysis of the same 27 x 27 cells alone.
double batchSmoothRatio(std::int32_t side) {
  constexpr int cellsPerSide = 27;
  batch::BatchForm form(cellsPerSide);
  form.open(scanBitmap(side));
  form.setText(Field::Level1, "128");
  segmentation::analyseThenSmoothBetweenAutomaticLevels(form, cellsPerSide);  // the work picture gets its own pixels
  const Fastest fastest = timeInTurn(
      "analysis_27/" + sizeName(side), [&] { runLevelAnalysis(form, cellsPerSide); },
      "otsu_27_smooth/" + sizeName(side),
      [&] { segmentation::analyseThenSmoothBetweenAutomaticLevels(form, cellsPerSide); });
  return fastest.subject / fastest.floor;
}

}  // namespace

std::vector<SpeedRatio> measureCellEditAndAnalysis() {
  const double automatic = batchSmoothRatio(8192);
  const double analysis = analysisRatio(8192);
  double cellEdit = formCellEditRatio(8192);
  // The window holds three panes' pictures at once: the larger scan only on the test form.
  const double windowCellEdit = windowCellEditRatio(8192);
  try {
    cellEdit = std::max(cellEdit, formCellEditRatio(16384));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "cell edit at 16384 x 16384 not measured: not enough memory\n");
  }
  return {{"cell edit/cell copy", cellEdit, 3.0},
          {"window cell edit/cell copy", windowCellEdit, 3.0},
          {"analysis/parallel copy", analysis, onTwoCores() ? 1.6 : 1.3},
          {"--grid otsu --cells 27 --smooth/analysis", automatic, 2.0}};
}
