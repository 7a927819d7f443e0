/*
 * Times a list of floors and a subject inside one Google Benchmark run and keeps the smallest time
 * of each. The library decides how often the loop goes round, while the times themselves come from
 * secondsOf. They gather in locals that the registered lambda captures by reference, so timeInTurn
 * registers, runs and clears its benchmark within a single call.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "foundation/row_bands.h"
#include "speed_ratios.h"

namespace {

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The figures are printed by timeInTurn itself.
class QuietReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>&) override {}
};

}  // namespace

bool onTwoCores() { return foundation::availableCores() <= 2; }

Fastest timeInTurn(const std::vector<Timed>& floors, const Timed& subject) {
  constexpr double never = std::numeric_limits<double>::quiet_NaN();
  // At least one floor is needed: front() below and the dereferenced min_element at the end are
  // undefined for an empty list.
  std::vector<double> bestFloors(floors.size(), std::numeric_limits<double>::max());
  double bestSubject = std::numeric_limits<double>::max();
  int runs = 0;
  benchmark::RegisterBenchmark((floors.front().name + "," + subject.name).c_str(),
                               [&](benchmark::State& state) {
                                 for (auto _ : state) {
                                   // One round runs each floor once and then the subject once, so
                                   // a single counter holds for all of them.
                                   for (std::size_t i = 0; i < floors.size(); ++i) {
                                     bestFloors[i] = std::min(bestFloors[i], secondsOf(floors[i].work));
                                   }
                                   bestSubject = std::min(bestSubject, secondsOf(subject.work));
                                   ++runs;
                                 }
                               })
      ->UseRealTime()
      ->MinTime(0.2)
      ->Repetitions(5);
  QuietReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The lambda refers to locals of this call, so it must be unregistered before they go; otherwise
  // the next call would run it again with dangling references.
  benchmark::ClearRegisteredBenchmarks();
  if (runs == 0) return {never, never};  // left out by --benchmark_filter
  for (std::size_t i = 0; i < floors.size(); ++i) {
    std::printf("%-34s %10.3f ms\n", floors[i].name.c_str(), bestFloors[i] * 1e3);
  }
  std::printf("%-34s %10.3f ms   (fastest of %d runs each, in turn)\n", subject.name.c_str(), bestSubject * 1e3,
              runs);
  return {*std::min_element(bestFloors.begin(), bestFloors.end()), bestSubject};
}

Fastest timeInTurn(const std::string& floorName, const std::function<void()>& floor, const std::string& subjectName,
                   const std::function<void()>& subject) {
  return timeInTurn({{floorName, floor}}, {subjectName, subject});
}
