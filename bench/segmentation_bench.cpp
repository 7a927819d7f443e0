// Level analysis over an 8192 x 8192 scan, measured against the memory
// bandwidth floor: one plain copy of the picture's bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "segmentation/binarize.h"
#include "segmentation/cell_edit.h"
#include "segmentation/level_analysis.h"
#include "segmentation/memory_form.h"

namespace {

using namespace segmentation;
using foundation::ConstSurface;
using foundation::PixelWord;
using foundation::Surface;
using foundation::wordOf;

constexpr std::int32_t side = 8192;

// Paper lit unevenly, brighter towards the lower right, with dark text-like
// strokes and a little grain: the dim corner's cells fall below the limit.
MemoryPicture syntheticScan() {
  MemoryPicture scan = MemoryPicture::bitmap(side, side);
  Surface pixels = scan.surface(side, side);
  for (std::int32_t y = 0; y < side; ++y) {
    PixelWord* row = pixels.row(y);
    for (std::int32_t x = 0; x < side; ++x) {
      const std::int32_t light = 70 + 150 * (x + y) / (2 * side);
      const bool stroke = (y % 48 < 3 && x % 400 < 330) || ((x + 2 * y) % 211 < 2);
      const std::uint32_t grain = (static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u) >> 28;
      const std::int32_t red = (stroke ? light / 4 : light) + static_cast<std::int32_t>(grain);
      row[x] = wordOf(red | (red << 8) | (red << 16));
    }
  }
  return scan;
}

MemoryForm& scanForm() {
  static MemoryForm form = [] {
    MemoryForm f;
    f.source = syntheticScan();
    f.work = f.source;  // as the open command leaves it
    f.fields[static_cast<int>(Field::X2)] = std::to_string(side);
    f.fields[static_cast<int>(Field::Y2)] = std::to_string(side);
    f.fields[static_cast<int>(Field::Level1)] = "128";
    f.fields[static_cast<int>(Field::Level2)] = "103";
    return f;
  }();
  return form;
}

void setRegionEnd(MemoryForm& form, const std::string& x2, const std::string& y2) {
  form.fields[static_cast<int>(Field::X2)] = x2;
  form.fields[static_cast<int>(Field::Y2)] = y2;
}

void copyPicture(benchmark::State& state) {
  const std::size_t bytes = sizeof(PixelWord) * static_cast<std::size_t>(side) * side;
  std::vector<PixelWord> from(bytes / sizeof(PixelWord), 1);
  std::vector<PixelWord> to(bytes / sizeof(PixelWord), 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void analyse(benchmark::State& state, const std::string& x2, const std::string& y2) {
  MemoryForm& form = scanForm();
  setRegionEnd(form, x2, y2);
  std::int64_t weakCells = 0;
  for (auto _ : state) {
    form.log.clear();
    runLevelAnalysis(form);
  }
  for (const auto& row : form.grid) weakCells += std::count(row.begin(), row.end(), "103");
  state.counters["weak_cells"] = static_cast<double>(weakCells);
  setRegionEnd(form, std::to_string(side), std::to_string(side));
}

void levelAnalysis(benchmark::State& state) { analyse(state, std::to_string(side), std::to_string(side)); }
void hugeRegionAnalysis(benchmark::State& state) { analyse(state, "2147483647", "2147483647"); }

// The analysis's first pass with its fused count, on its own.
void firstPass(benchmark::State& state) {
  MemoryForm& form = scanForm();
  const CellGeometry cells = CellGeometry::of(1, 1, side, side);
  const ConstSurface source = form.sourcePixels();
  const Surface work = form.workPixels();
  for (auto _ : state) benchmark::DoNotOptimize(binarizeAndCount(source, work, cells, 128, 0));
}

// The view picture's copy of the work picture, as the analysis and every cell
// edit make it.
void viewCopy(benchmark::State& state) {
  MemoryForm& form = scanForm();
  for (auto _ : state) {
    form.log.clear();
    form.copyWorkToView();
  }
}

void cellEdit(benchmark::State& state) {
  MemoryForm& form = scanForm();
  form.armed = 1;
  form.grid[4][4] = "120";
  for (auto _ : state) {
    form.log.clear();
    editCell(form, 5, 5);
  }
}

BENCHMARK(copyPicture)->Name("copy")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(levelAnalysis)->Name("analysis")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(firstPass)->Name("first_pass")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(viewCopy)->Name("view_copy")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cellEdit)->Name("cell_edit")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(hugeRegionAnalysis)->Name("analysis_huge_region")->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per iteration for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) seconds[run.run_name.function_name] = run.real_accumulated_time / run.iterations;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto copy = reporter.seconds.find("copy");
  const auto analysis = reporter.seconds.find("analysis");
  if (copy != reporter.seconds.end() && analysis != reporter.seconds.end()) {
    std::printf("analysis/copy ratio: %.2f\n", analysis->second / copy->second);
  }
  return 0;
}
