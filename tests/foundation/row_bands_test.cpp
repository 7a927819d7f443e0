/*
 * Exercises the splitting of work into bands that may run at the same time: how many bands a job
 * gets, which rows each one receives, and when the call returns. Bands report through atomic
 * counters, which are checked once the call that ran those bands has returned. The expected counts
 * for large jobs depend on the cores the calling thread may use, so they differ between machines.
 */
#include "foundation/row_bands.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <numeric>
#include <stdexcept>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace foundation {
namespace {

// How often each row of first..last was handed to a band, and whether every
// band got consecutive rows of its own.
class RowVisits {
 public:
  // Both ends are inclusive, so -3..4000 needs 4004 counters. They are created at full size
  // because atomics cannot be moved by a growing vector.
  RowVisits(std::int64_t first, std::int64_t last) : first_(first), visits_(static_cast<std::size_t>(last - first + 1)) {}

  // Bands call this concurrently. The counters are atomic so that a row handed out twice is
  // counted as 2 rather than lost in a race.
  void visit(std::int64_t bandFirst, std::int64_t bandLast) {
    for (std::int64_t y = bandFirst; y <= bandLast; ++y) ++visits_[static_cast<std::size_t>(y - first_)];
  }
  void expectEachRowOnce() const {
    for (std::size_t i = 0; i < visits_.size(); ++i) ASSERT_EQ(visits_[i].load(), 1) << "row " << first_ + i;
  }

 private:
  std::int64_t first_;
  std::vector<std::atomic<int>> visits_;
};

TEST(ForEachRowBand, HandsEveryRowToExactlyOneBand) {
  for (const auto [first, last, rowLength] :
       {std::array<std::int64_t, 3>{0, 0, 1}, {5, 17, 3}, {-3, 4000, 1 << 12}, {10, 12, 1 << 24}}) {
    SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(last) + " x " + std::to_string(rowLength));
    RowVisits visits(first, last);
    std::atomic<int> bands = 0;
    forEachRowBand(first, last, rowLength, [&](std::int64_t bandFirst, std::int64_t bandLast, int band) {
      EXPECT_GE(band, 0);
      EXPECT_LT(band, maxBands);
      ++bands;
      visits.visit(bandFirst, bandLast);
    });
    visits.expectEachRowOnce();
    // The work is rows times row length: rows 5..17 of length 3 must give the same number of bands
    // as bandCount(39, 13).
    EXPECT_EQ(bands.load(), bandCount((last - first + 1) * rowLength, last - first + 1));
  }
}

// Several callers at once, each band starting a job of its own: every band
// of every job runs once, and a job's call returns only when all of its
// bands have finished.
TEST(ForEachBand, ConcurrentAndNestedJobsRunEveryBandOnceBeforeReturning) {
  constexpr int callers = 4, rounds = 40, bands = 7, innerBands = 3;
  std::atomic<bool> wrong = false;
  {
    // The threads join when this vector is destroyed at the end of the block, so the result is
    // read after every caller has stopped.
    std::vector<std::jthread> threads;
    for (int caller = 0; caller < callers; ++caller) {
      threads.emplace_back([&] {
        for (int round = 0; round < rounds; ++round) {
          std::array<std::atomic<int>, bands> runs{};
          forEachBand(bands, [&](int band) {
            std::array<std::atomic<int>, innerBands> innerRuns{};
            // The inner counters live on this band's stack, so the nested call must not return
            // while one of its bands is still running.
            forEachBand(innerBands, [&](int inner) { ++innerRuns[static_cast<std::size_t>(inner)]; });
            for (const auto& r : innerRuns) wrong = wrong || r != 1;
            ++runs[static_cast<std::size_t>(band)];
          });
          for (const auto& r : runs) wrong = wrong || r != 1;
        }
      });
    }
  }
  EXPECT_FALSE(wrong);
}

TEST(ForEachBand, ErrorOnTheCallersBandComesOutAfterTheOtherBandsFinish) {
  std::atomic<int> finished = 0;
  EXPECT_THROW(forEachBand(5,
                           [&](int band) {
                             if (band == 0) throw std::runtime_error("band 0 failed");
                             // The pause keeps the other bands busy while band 0 throws. A call
                             // that passed the error on without waiting would leave `finished`
                             // below 4.
                             std::this_thread::sleep_for(std::chrono::milliseconds(20));
                             ++finished;
                           }),
               std::runtime_error);
  EXPECT_EQ(finished, 4);
}

TEST(BandCount, OneBandForSmallJobsNeverMoreBandsThanRows) {
  EXPECT_EQ(bandCount(1000, 1000), 1);
  // A single row is not split, however much work it holds.
  EXPECT_EQ(bandCount(std::int64_t{1} << 40, 1), 1);
  EXPECT_LE(bandCount(std::int64_t{1} << 40, 3), 3);
  const int most = bandCount(std::int64_t{1} << 40, 1000);
  EXPECT_GE(most, 1);
  EXPECT_LE(most, maxBands);
  // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
  EXPECT_LE(most, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  EXPECT_EQ(most, std::min(availableCores(), maxBands)) << "a large job uses every core it may run on";
}

// Run on fewer cores (as under taskset), a job gets no more bands than those.
TEST(BandCount, FollowsTheCoresThisThreadMayRunOn) {
  // The full mask is saved first and put back before the results are compared, as the pinning
  // belongs to the thread and would otherwise carry over into later tests. Pinning to the core in
  // use picks one that the thread is allowed to run on.
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  const int bands = bandCount(std::int64_t{1} << 40, 1000);
  const int cores = availableCores();
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(cores, 1);
  EXPECT_EQ(bands, 1);
}

// A program running several pictures side by side caps each one's threads;
// the cap is the runner thread's own, and goes with it.
TEST(BandCount, KeepsToTheLimitPerJob) {
  const int all = std::min(availableCores(), maxBands);
  int limited = 0;
  int otherThread = 0;
  {
    const BandLimit limit(1);
    limited = bandCount(std::int64_t{1} << 40, 1000);
    // This thread starts while the cap is in force and must not inherit it. Joining at once makes
    // its result ready to read.
    std::thread([&] { otherThread = bandCount(std::int64_t{1} << 40, 1000); }).join();
  }
  EXPECT_EQ(limited, 1);
  EXPECT_EQ(otherThread, all);
  EXPECT_EQ(bandCount(std::int64_t{1} << 40, 1000), all);
}

struct WorkCase {
  const char* name;
  std::vector<std::int64_t> rowWork;
};
void PrintTo(const WorkCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::int64_t> rowsOf(std::size_t rows, std::int64_t work) { return std::vector<std::int64_t>(rows, work); }

// The first 900 rows cost nothing, so a split by row count fails here: with four bands of 250
// rows, the last would get all the work.
std::vector<std::int64_t> heavyTail() {
  std::vector<std::int64_t> work(1000, 0);
  std::fill(work.begin() + 900, work.end(), std::int64_t{1} << 20);
  return work;
}

// Row 40 outweighs the other 63 together, so no split can be even. The allowance of one heaviest
// row covers this case.
std::vector<std::int64_t> oneHeavyRow() {
  std::vector<std::int64_t> work(64, 1);
  work[40] = std::int64_t{1} << 26;
  return work;
}

class BalancedBands : public testing::TestWithParam<WorkCase> {};

// The bands cover the rows in order, and each costs at most its share plus
// the one row that took it past its share.
TEST_P(BalancedBands, ShareTheWorkEvenly) {
  const std::vector<std::int64_t>& work = GetParam().rowWork;
  // A first row other than 0 exposes a mix-up of row numbers and indexes, since work[0] belongs to
  // row 30.
  const std::int64_t first = 30;
  const auto rows = static_cast<std::int64_t>(work.size());
  const std::int64_t total = std::accumulate(work.begin(), work.end(), std::int64_t{0});
  // Band b covers starts[b] up to but not including starts[b + 1], so there is one more entry than
  // there are bands.
  const std::vector<std::int64_t> starts = balancedBandStarts(first, work);
  ASSERT_EQ(static_cast<int>(starts.size()) - 1, bandCount(total, rows));
  EXPECT_EQ(starts.front(), first);
  EXPECT_EQ(starts.back(), first + rows);
  // Equal neighbours count as sorted, so an empty band is accepted.
  EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
  const std::int64_t bands = static_cast<std::int64_t>(starts.size()) - 1;
  const std::int64_t heaviest = *std::max_element(work.begin(), work.end());
  for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
    const std::int64_t cost = std::accumulate(work.begin() + (starts[b] - first), work.begin() + (starts[b + 1] - first),
                                              std::int64_t{0});
    // For heavy_tail in four bands the share is 25 heavy rows, so a band may hold at most 26.
    EXPECT_LE(cost, total / bands + heaviest) << "band " << b;
  }

  // The starts are only numbers; this second half checks that the function running the bands also
  // hands out each row once.
  RowVisits visits(first, first + rows - 1);
  forEachBalancedRowBand(first, work, [&](std::int64_t bandFirst, std::int64_t bandLast, int) {
    visits.visit(bandFirst, bandLast);
  });
  visits.expectEachRowOnce();
}

INSTANTIATE_TEST_SUITE_P(Cases, BalancedBands,
                         testing::Values(WorkCase{"one_light_row", {5}}, WorkCase{"light_rows", rowsOf(100, 10)},
                                         WorkCase{"heavy_rows", rowsOf(3000, 1 << 12)},
                                         WorkCase{"heavy_tail", heavyTail()}, WorkCase{"one_heavy_row", oneHeavyRow()},
                                         WorkCase{"fewer_rows_than_bands", rowsOf(2, std::int64_t{1} << 30)}),
                         [](const testing::TestParamInfo<WorkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace foundation
