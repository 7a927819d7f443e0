/*
 * Registers one benchmark whose loop runs the floor and then the subject, each under its own
 * clock, and leaves the library to choose the number of rounds. The minima and the run count are
 * locals that the benchmark's lambda updates by reference, so they build up over all repetitions.
 * The library's own report is silenced.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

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
  // True lets the run go on; on false the library would run no benchmarks.
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>&) override {}
};

}  // namespace

Fastest timeInTurn(const std::string& floorName, const std::function<void()>& floor, const std::string& subjectName,
                   const std::function<void()>& subject) {
  constexpr double never = std::numeric_limits<double>::quiet_NaN();
  Fastest best = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  int runs = 0;
  benchmark::RegisterBenchmark((floorName + "," + subjectName).c_str(),
                               [&](benchmark::State& state) {
                                 for (auto _ : state) {
                                   best.floor = std::min(best.floor, secondsOf(floor));
                                   best.subject = std::min(best.subject, secondsOf(subject));
                                   ++runs;
                                 }
                               })
      ->UseRealTime()
      ->MinTime(0.2)
      ->Repetitions(5);
  QuietReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The registered lambda refers to this call's locals, so it must not outlive the call, and the
  // next call would otherwise run this pair again.
  benchmark::ClearRegisteredBenchmarks();
  if (runs == 0) return {never, never};  // left out by --benchmark_filter
  std::printf("%-28s %10.3f ms\n%-28s %10.3f ms   (fastest of %d runs each, in turn)\n", floorName.c_str(),
              best.floor * 1e3, subjectName.c_str(), best.subject * 1e3, runs);
  return best;
}
