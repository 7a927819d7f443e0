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

// Whether the process may run on 2 cores or fewer, where some goals are looser.
bool onTwoCores();

// A piece of work timed by name.
struct Timed {
  std::string name;
  std::function<void()> work;
};

// The seconds one run of a floor and of its subject take: each the fastest of
// many runs, the floors and the subject run in turn, so that a busy moment of
// the machine falls on all alike; with several floors, the fastest of them is
// the floor. At least 5 runs of each, more where they are short. Prints each
// on a line of its own; NaN for a pair that --benchmark_filter leaves out (its
// name is "<first floor>,<subject>").
struct Fastest {
  double floor;
  double subject;
};
Fastest timeInTurn(const std::vector<Timed>& floors, const Timed& subject);
Fastest timeInTurn(const std::string& floorName, const std::function<void()>& floor, const std::string& subjectName,
                   const std::function<void()>& subject);
