#include "batch/job_runner.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/batch_form.h"
#include "codecs/picture_limits.h"
#include "foundation/row_bands.h"
#include "platform/bitmap_decoder.h"
#include "platform/exceptions.h"

namespace batch {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often a waiting thread looks at the stop flag, and the bar is redrawn.
constexpr auto pollInterval = 100ms;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The memory of the pictures in work.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::int64_t total) : total_(total) {}

  // Waits until `cost` fits beside what is taken, or nothing is taken; false
  // when `stop` is set first.
  bool take(std::int64_t cost, const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    while (taken_ != 0 && cost > total_ - taken_) {
      if (stop) return false;
      freed_.wait_for(lock, pollInterval);
    }
    taken_ += cost;
    return true;
  }
  void give(std::int64_t cost) {
    {
      const std::lock_guard lock(mutex_);
      taken_ -= cost;
    }
    freed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  const std::int64_t total_;
  std::int64_t taken_ = 0;
};

// The counts and stderr, shared by the workers and the progress bar.
class Reporter {
 public:
  Reporter(std::FILE* out, bool bar, std::size_t total) : out_(out), bar_(bar), total_(total) {}

  enum class Outcome { Written, Failed, Skipped };

  // Counts a finished picture; `line` (without its newline) goes above the bar.
  void finished(Outcome outcome, const QString& line = {}) {
    {
      const std::lock_guard lock(mutex_);
      if (outcome == Outcome::Written) ++tally_.written;
      if (outcome == Outcome::Failed) ++tally_.failed;
      if (outcome == Outcome::Skipped) ++tally_.skipped;
      if (!line.isEmpty()) {
        if (bar_) std::fputs("\r\033[K", out_);
        std::fprintf(out_, "%s\n", line.toLocal8Bit().constData());
        if (bar_) drawBar();
        std::fflush(out_);
      }
    }
    changed_.notify_all();
  }

  void wake() { changed_.notify_all(); }

  // Waits for the next finished picture, at most a poll interval, and redraws the bar.
  void waitAndDraw() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, pollInterval);
    if (!bar_) return;
    drawBar();
    std::fflush(out_);
  }

  void clearBar() {
    const std::lock_guard lock(mutex_);
    if (!bar_) return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
  }

  Tally tally() {
    const std::lock_guard lock(mutex_);
    return tally_;
  }

 private:
  // "[=======>            ] 12/32, 5.3 pictures/s, 4 s left"
  void drawBar() {
    constexpr int width = 30;
    const std::size_t done = static_cast<std::size_t>(tally_.written + tally_.failed + tally_.skipped);
    const double elapsed = secondsSince(start_);
    const double rate = elapsed > 0 ? done / elapsed : 0;
    const int filled = total_ == 0 ? width : static_cast<int>(width * done / total_);
    QString bar = QString(filled, QLatin1Char('=')) + (filled < width ? QStringLiteral(">") : QString());
    bar = bar.leftJustified(width, QLatin1Char(' '), true);
    const QString left = rate > 0 ? QStringLiteral("%1 s left").arg(static_cast<long long>((total_ - done) / rate + 0.5))
                                  : QStringLiteral("time left unknown");
    const QString text = QStringLiteral("[%1] %2/%3, %4 pictures/s, %5")
                             .arg(bar)
                             .arg(done)
                             .arg(total_)
                             .arg(rate, 0, 'f', 1)
                             .arg(left);
    std::fprintf(out_, "\r%s\033[K", text.toLocal8Bit().constData());
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::FILE* const out_;
  const bool bar_;
  const std::size_t total_;
  const Clock::time_point start_ = Clock::now();
  Tally tally_;
};

void doJob(const Job& job, const Plan& plan, const RunOptions& options, const std::atomic<bool>& stop,
           MemoryBudget& budget, Reporter& reporter) {
  using Outcome = Reporter::Outcome;
  if (QFileInfo(job.output).exists()) {
    const auto identity = identityOf(job.output);
    const bool isInput = identity && plan.inputFiles.contains(*identity);
    if (isInput || !options.overwrite) {
      reporter.finished(Outcome::Skipped, QStringLiteral("%1: skipped, %2 exists").arg(job.input, job.output));
      return;
    }
  }
  const std::int64_t cost = fileCost(job.input);
  if (!budget.take(cost, stop)) return;
  try {
    if (processPicture(job.input, job.output, options.settings, options.analysis, stop))
      reporter.finished(Outcome::Written);
  } catch (const std::exception& error) {
    const QString message = platform::errorBoxText(QString::fromUtf8(error.what()));
    reporter.finished(Outcome::Failed, QStringLiteral("%1: %2").arg(job.input, message));
  }
  budget.give(cost);
}

}  // namespace

std::int64_t pictureCost(std::int64_t pixels) {
  constexpr std::int64_t bytesPerPixel = 12;  // 4 each for source and work, ~4 while decoding
  return pixels * bytesPerPixel;
}

std::int64_t fileCost(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return 0;  // the loader reports it
  if (QFileInfo(fileName).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0) {
    try {
      const QSize size = platform::bitmapSizeOf(file);
      return pictureCost(std::int64_t{size.width()} * size.height());
    } catch (const std::exception&) {
      // The loader gives the message.
    }
  }
  return file.size();
}

std::int64_t defaultMemoryBudget() {
  return codecs::physicalMemoryBytes().value_or(std::int64_t{2} << 30) / 2;
}

Tally runJobs(const Plan& plan, const RunOptions& options, const std::atomic<bool>& stop, std::FILE* errors,
              bool progressBar) {
  Reporter reporter(errors, progressBar, plan.jobs.size());
  MemoryBudget budget(options.memoryBudget);
  std::atomic<std::size_t> next{0};
  const auto threads = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, options.jobs)), plan.jobs.size());
  // Pictures done side by side share the cores; each picture's own steps take
  // no more threads than its share, and a lone picture takes them all.
  const int pictureThreads = static_cast<int>(std::max<std::size_t>(threads, 1));
  const int bandsPerPicture = std::max(1, foundation::availableCores() / pictureThreads);
  std::atomic<std::size_t> running{threads};
  {
    std::vector<std::jthread> workers;
    for (std::size_t t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        const foundation::BandLimit limit(bandsPerPicture);
        for (std::size_t i = next++; i < plan.jobs.size() && !stop; i = next++) {
          doJob(plan.jobs[i], plan, options, stop, budget, reporter);
        }
        --running;
        reporter.wake();
      });
    }
    while (running > 0) reporter.waitAndDraw();
  }
  reporter.clearBar();
  return reporter.tally();
}

QString summaryLine(const Tally& tally, double seconds) {
  return QStringLiteral("written %1, failed %2, skipped %3 in %4 s")
      .arg(tally.written)
      .arg(tally.failed)
      .arg(tally.skipped)
      .arg(seconds, 0, 'f', 1);
}

}  // namespace batch
