#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace foundation {

// An upper bound of bands, for per-band tallies.
inline constexpr int maxBands = 64;

// The cores this process may run on (its CPU affinity), at least 1.
int availableCores();

// At most `bands` threads (at least 1) for each job that the thread which
// holds it starts, while it lives: for a program that runs several jobs side
// by side, each on a thread of its own. The thread's earlier limit comes back
// when it goes.
class BandLimit {
 public:
  // One limit, given back once.
  BandLimit(const BandLimit&) = delete;
  BandLimit& operator=(const BandLimit&) = delete;

  explicit BandLimit(int bands);
  ~BandLimit();

 private:
  int previous_;
};
// The calling thread's limit of threads a job; 0 for none.
int bandsPerJobLimit();

// How many threads a job of `pixels` pixels is worth: starting a thread costs
// about as much as binarizing a few hundred thousand pixels, and more threads
// than cores only take turns.
inline int bandCount(std::int64_t pixels, std::int64_t rows) {
  constexpr std::int64_t pixelsPerBand = 1 << 18;
  const int limit = bandsPerJobLimit();
  const std::int64_t cores = limit > 0 ? std::min(limit, availableCores()) : availableCores();
  const std::int64_t wanted = std::max<std::int64_t>(1, pixels / pixelsPerBand);
  return static_cast<int>(std::max<std::int64_t>(1, std::min({wanted, cores, rows, std::int64_t{maxBands}})));
}

// What a row costs a job beyond its pixels, in pixels: a narrow column of
// pixels still fetches a cache line and often a page for each row.
inline constexpr std::int64_t rowTouchCost = 256;

// Runs work(band) for band = 0..bands-1 and returns when all have finished:
// band 0 on the caller's thread, the others on the process's band threads
// where they are free and on the caller's where they are not. The threads are
// started once and kept, so a job pays a wake-up rather than a thread's start.
// Callers give every band its own rows, so no two bands write the same
// memory. An error thrown by a band on the caller's thread comes out once all
// bands have finished.
void runBands(int bands, const std::function<void(int)>& work);

template <class BandWork>
void forEachBand(int bands, BandWork&& work) {
  if (bands <= 1) {
    if (bands == 1) work(0);
    return;
  }
  runBands(bands, [&work](int band) { work(band); });
}

// How many bands forEachRowBand cuts the rows first..last into, for work
// that allocates a tally for each band before the bands start.
inline int rowBandCount(std::int64_t first, std::int64_t last, std::int64_t rowLength) {
  const std::int64_t rows = last - first + 1;
  return bandCount(rows * rowLength, rows);
}

// The rows first..last cut into rowBandCount nearly equal consecutive bands;
// work(first, last, band).
template <class RowsWork>
void forEachRowBand(std::int64_t first, std::int64_t last, std::int64_t rowLength, RowsWork&& work) {
  const std::int64_t rows = last - first + 1;
  const int bands = rowBandCount(first, last, rowLength);
  auto bandStart = [&](int band) { return first + rows * band / bands; };
  forEachBand(bands, [&](int band) { work(bandStart(band), bandStart(band + 1) - 1, band); });
}

// Where each band starts when the rows first, first + 1, ... cost rowWork[0],
// rowWork[1], ... : bandCount(total, rows) bands of nearly equal cost, each
// starting at the first row whose preceding rows reach its share. Ends with
// one past the last row, so band b is rows starts[b]..starts[b + 1] - 1
// (empty when a few costly rows leave nothing for it).
std::vector<std::int64_t> balancedBandStarts(std::int64_t first, std::span<const std::int64_t> rowWork);

// forEachRowBand with bands of equal cost rather than equal row counts.
template <class RowsWork>
void forEachBalancedRowBand(std::int64_t first, std::span<const std::int64_t> rowWork, RowsWork&& work) {
  const std::vector<std::int64_t> starts = balancedBandStarts(first, rowWork);
  forEachBand(static_cast<int>(starts.size()) - 1, [&](int band) {
    const auto b = static_cast<std::size_t>(band);
    work(starts[b], starts[b + 1] - 1, band);
  });
}

}  // namespace foundation
