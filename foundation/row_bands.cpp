#include "foundation/row_bands.h"

#include <sched.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>

namespace foundation {

namespace {
thread_local int bandLimit = 0;
}  // namespace

BandLimit::BandLimit(int bands) : previous_(bandLimit) { bandLimit = std::max(1, bands); }
BandLimit::~BandLimit() { bandLimit = previous_; }
int bandsPerJobLimit() { return bandLimit; }

int availableCores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof(cores), &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// One runBands call: its bands are claimed one at a time, in order.
struct BandJob {
  const std::function<void(int)>* work;
  int bands;
  int next = 1;  // band 0 is the caller's
  int unfinished;
};

// Threads that wait for bands of any job. All bookkeeping is under one lock,
// so a job is touched by no thread once its last band has finished and its
// caller may return.
class BandThreads {
 public:
  void run(int bands, const std::function<void(int)>& work) {
    BandJob job{.work = &work, .bands = bands, .unfinished = bands};
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(&job);
      // Enough threads for every band waiting, of this job and of others run
      // side by side.
      std::size_t unclaimed = 0;
      for (const BandJob* waiting : waiting_) unclaimed += static_cast<std::size_t>(waiting->bands - waiting->next);
      try {
        while (threads_.size() - busy_ < unclaimed && threads_.size() < maxThreads) {
          threads_.emplace_back([this] { serve(); });
        }
      } catch (const std::system_error&) {
        // No more threads to be had: the bands run on those there are, or on the caller's.
      }
    }
    for (int i = 1; i < bands; ++i) bandWaiting_.notify_one();

    std::exception_ptr failure;
    auto runOwn = [&](int band) {
      try {
        work(band);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    };
    runOwn(0);
    std::unique_lock lock(mutex_);
    --job.unfinished;
    // Bands no thread has taken yet are the caller's.
    while (job.next < job.bands) {
      const int band = claim(job);
      lock.unlock();
      runOwn(band);
      lock.lock();
      --job.unfinished;
    }
    bandFinished_.wait(lock, [&] { return job.unfinished == 0; });
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
  }

 private:
  // Under the lock: the job's next band, taking the job off the queue with its last.
  int claim(BandJob& job) {
    const int band = job.next++;
    if (job.next == job.bands) waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &job));
    return band;
  }

  [[noreturn]] void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      bandWaiting_.wait(lock, [this] { return !waiting_.empty(); });
      BandJob& job = *waiting_.front();
      const int band = claim(job);
      ++busy_;
      lock.unlock();
      (*job.work)(band);  // an error here ends the program, as on any thread
      lock.lock();
      --busy_;
      if (--job.unfinished == 0) bandFinished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable bandWaiting_;
  std::condition_variable bandFinished_;
  static constexpr std::size_t maxThreads = 4 * maxBands;
  std::deque<BandJob*> waiting_;  // jobs with bands nobody has claimed
  std::vector<std::thread> threads_;
  std::size_t busy_ = 0;  // threads running a band
};

}  // namespace

void runBands(int bands, const std::function<void(int)>& work) {
  // Never destroyed: its threads wait until the process ends.
  static BandThreads* const threads = new BandThreads;
  threads->run(bands, work);
}

std::vector<std::int64_t> balancedBandStarts(std::int64_t first, std::span<const std::int64_t> rowWork) {
  const auto rows = static_cast<std::int64_t>(rowWork.size());
  const std::int64_t total = std::accumulate(rowWork.begin(), rowWork.end(), std::int64_t{0});
  const int bands = bandCount(total, rows);
  std::vector<std::int64_t> starts(static_cast<std::size_t>(bands) + 1, first + rows);
  starts[0] = first;
  std::int64_t done = 0;
  int band = 1;
  for (std::int64_t y = 0; y < rows && band < bands; ++y) {
    while (band < bands && done >= total * band / bands) starts[static_cast<std::size_t>(band++)] = first + y;
    done += rowWork[static_cast<std::size_t>(y)];
  }
  return starts;
}

}  // namespace foundation
