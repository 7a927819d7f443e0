#pragma once

#include <functional>
#include <string>
#include <vector>

// One figure of the speed benchmark: a cost divided by its floor, both
// measured in the same run, and the largest ratio it should come to.
struct SpeedRatio {
  std::string name;  // printed as "<name> ratio: <ratio>", e.g. "open/read"
  double ratio;
  double goal;
};

std::vector<SpeedRatio> measureCellEditAndAnalysis();  // segmentation_bench.cpp
std::vector<SpeedRatio> measureOpenAndSave();          // file_bench.cpp

// Seconds one run of `work` takes: the fastest of several timed repetitions,
// so that other load on the machine disturbs the figure less. Prints it on a
// line of its own.
double secondsPerRun(const std::string& name, const std::function<void()>& work);
