// Prints each speed figure as a ratio to its floor, then the worst of them
// against its goal: at most 1 means every goal holds. Each goal missed is
// printed, and the benchmark then fails.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/row_bands.h"
#include "platform/application.h"
#include "speed_ratios.h"

int main(int argc, char** argv) {
  // The window's cell edit runs on the real window, headless.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::TApplication application(argc, argv);
  application.Initialize();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::vector<SpeedRatio> ratios = measureCellEditAndAnalysis();
  const std::vector<SpeedRatio> files = measureOpenAndSave();
  ratios.insert(ratios.end(), files.begin(), files.end());
  benchmark::Shutdown();

  double worst = 0;
  for (const SpeedRatio& r : ratios) {
    std::printf("%s ratio: %.2f (goal %.1f)\n", r.name.c_str(), r.ratio, r.goal);
    if (!std::isnan(r.ratio)) worst = std::max(worst, r.ratio / r.goal);
  }
  std::printf("cores: %d\nworst ratio to goal: %.2f\n", foundation::availableCores(), worst);
  bool missed = false;
  for (const SpeedRatio& r : ratios) {
    if (r.ratio <= r.goal) continue;  // NaN: left out by --benchmark_filter
    if (std::isnan(r.ratio)) continue;
    std::printf("goal missed: %s ratio %.2f, goal %.1f\n", r.name.c_str(), r.ratio, r.goal);
    missed = true;
  }
  return missed ? 1 : 0;
}
