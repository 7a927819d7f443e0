// Prints each speed figure as a ratio to its floor, then the worst of them
// against its goal: at most 1 means every goal holds.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <algorithm>
#include <cstdio>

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
    std::printf("%s ratio: %.2f\n", r.name.c_str(), r.ratio);
    worst = std::max(worst, r.ratio / r.goal);
  }
  std::printf("worst ratio to goal: %.2f\n", worst);
  return 0;
}
