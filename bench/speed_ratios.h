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

// The seconds one run of a floor and of its subject take: each the fastest of
// many runs, the floor and the subject run in turn, so that a busy moment of
// the machine falls on both alike. At least 5 runs of each, more where they
// are short. Prints both on lines of their own; NaN for a pair that
// --benchmark_filter leaves out (its name is "<floor>,<subject>").
struct Fastest {
  double floor;
  double subject;
};
Fastest timeInTurn(const std::string& floorName, const std::function<void()>& floor, const std::string& subjectName,
                   const std::function<void()>& subject);
