#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "speed_ratios.h"

namespace {

// Keeps, and prints on a line of its own, the per-iteration real time of the
// "min" aggregate.
class MinimumReporter : public benchmark::BenchmarkReporter {
 public:
  explicit MinimumReporter(std::string name) : name_(std::move(name)) {}

  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
        seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        std::printf("%-28s %10.3f ms (fastest of %d repetitions)\n", name_.c_str(), seconds * 1e3,
                    static_cast<int>(run.repetitions));
      }
    }
  }
  double seconds = std::numeric_limits<double>::quiet_NaN();

 private:
  std::string name_;
};

}  // namespace

double secondsPerRun(const std::string& name, const std::function<void()>& work) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [&work](benchmark::State& state) {
                                 for (auto _ : state) work();
                               })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.05)
      ->Repetitions(7)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min", [](const std::vector<double>& times) {
        return *std::min_element(times.begin(), times.end());
      });
  MinimumReporter reporter(name);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::ClearRegisteredBenchmarks();
  return reporter.seconds;
}
