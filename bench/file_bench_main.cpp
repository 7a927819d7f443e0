// Prints the open and save figures on their own, in the form of the whole
// speed benchmark: one ratio a line, then the worst ratio to its goal.
#include <algorithm>
#include <cstdio>

#include "bench/speed_ratios.h"

int main() {
  double worst = 0;
  for (const SpeedRatio& r : measureOpenAndSave()) {
    std::printf("%s ratio: %.2f (goal %.1f)\n", r.name.c_str(), r.ratio, r.goal);
    worst = std::max(worst, r.ratio / r.goal);
  }
  std::printf("worst ratio to goal: %.2f\n", worst);
}
