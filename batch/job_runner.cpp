#include "batch/job_runner.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "batch/batch_form.h"
#include "batch/batch_options.h"
#include "batch/page_report.h"
#include "codecs/picture_limits.h"
#include "foundation/message_text.h"
#include "foundation/row_bands.h"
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

// The width of the terminal on `fd`, 80 when it does not say.
int terminalColumns(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// "NAME: message", one line whatever the name holds.
QByteArray messageLine(const QByteArray& name, const QByteArray& message) {
  return QByteArray::fromStdString(foundation::escapeControls((name + ": " + message).toStdString()));
}
QByteArray messageLine(const QByteArray& name, const QString& message) { return messageLine(name, message.toUtf8()); }

// The counts and stderr, shared by the workers and the progress bar.
class Reporter {
 public:
  Reporter(std::FILE* out, bool bar, std::size_t total) : out_(out), bar_(bar), total_(total) {}

  enum class Outcome { Written, Failed, Skipped };

  // Counts the `pages` of a finished picture; `line` (without its newline)
  // goes above the bar.
  void finished(Outcome outcome, int pages, const QByteArray& input, const QByteArray& line = {}) {
    {
      const std::lock_guard lock(mutex_);
      if (closed_) return;
      if (outcome == Outcome::Written) {
        tally_.written += pages;
        writtenFrom_.insert(input);
      }
      if (outcome == Outcome::Failed) tally_.failed += pages;
      if (outcome == Outcome::Skipped) tally_.skipped += pages;
      if (!line.isEmpty()) print(line);
    }
    changed_.notify_all();
  }

  // A line above the bar that counts nothing.
  void note(const QByteArray& line) {
    const std::lock_guard lock(mutex_);
    print(line);
  }

  void wake() { changed_.notify_all(); }

  // Waits for the next finished picture, at most a poll interval, and redraws the bar.
  void waitAndDraw() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, pollInterval);
    if (!bar_ || closed_) return;
    drawBar();
    std::fflush(out_);
  }

  void clearBar() {
    const std::lock_guard lock(mutex_);
    if (!bar_ || closed_) return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
  }

  // The counts as they stand; with `close`, nothing is counted or printed
  // from then on: the pictures still in work are not done.
  Tally tally(bool close = false) {
    const std::lock_guard lock(mutex_);
    closed_ = closed_ || close;
    Tally tally = tally_;
    tally.notDone = static_cast<int>(total_) - tally.written - tally.failed - tally.skipped;
    tally.files = static_cast<int>(writtenFrom_.size());
    return tally;
  }

 private:
  // Writes fail in silence: a closed stderr stops no work.
  void print(const QByteArray& line) {
    if (closed_) return;
    if (bar_) std::fputs("\r\033[K", out_);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), out_);
    std::fputc('\n', out_);
    if (bar_) drawBar();
    std::fflush(out_);
  }

  void drawBar() {
    const std::size_t done = static_cast<std::size_t>(tally_.written + tally_.failed + tally_.skipped);
    const QString text = progressLine(done, total_, secondsSince(start_), terminalColumns(fileno(out_)));
    std::fprintf(out_, "\r%s\033[K", text.toUtf8().constData());
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::FILE* const out_;
  const bool bar_;
  const std::size_t total_;
  const Clock::time_point start_ = Clock::now();
  Tally tally_;
  std::set<QByteArray> writtenFrom_;  // the inputs of the pages written
  bool closed_ = false;
};

QString sizeText(QSize size) { return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()); }

// Said once a run, for the first picture whose size differs from the one the
// settings were saved with.
class SizeWarning {
 public:
  SizeWarning(std::optional<QSize> saved, Reporter& reporter) : saved_(saved), reporter_(reporter) {}

  void check(const QByteArray& input, QSize size) {
    if (!saved_ || size == *saved_ || said_.exchange(true)) return;
    reporter_.note(messageLine(input, QStringLiteral("%1, the settings were saved on a picture of %2: their region "
                                                     "may cover another part of it (--whole-picture takes each "
                                                     "picture whole); the size of other pictures is not checked")
                                          .arg(sizeText(size), sizeText(*saved_))));
  }

 private:
  const std::optional<QSize> saved_;
  Reporter& reporter_;
  std::atomic<bool> said_{false};
};

// "INPUT -> RESULT, N pages", one line whatever the names hold.
QByteArray plannedLine(const Job& job) {
  const QByteArray pages = QByteArray::number(job.pages) + (job.pages == 1 ? " page" : " pages");
  return QByteArray::fromStdString(foundation::escapeControls((job.input + " -> " + job.output + ", " + pages).toStdString()));
}

void doJob(std::size_t index, const Job& job, const Plan& plan, const RunOptions& options, const std::atomic<bool>& stop,
           MemoryBudget& budget, Reporter& reporter, SizeWarning& sizeWarning, std::FILE* planned) {
  using Outcome = Reporter::Outcome;
  std::vector<report::PageFigures> figures;  // of the pages done, for the report
  const auto finished = [&](Outcome outcome, const QByteArray& message = {}) {
    reporter.finished(outcome, job.pages, job.input, message.isEmpty() ? QByteArray() : messageLine(job.input, message));
    if (!options.report || options.dryRun) return;
    const report::Status status = outcome == Outcome::Written  ? report::Status::Written
                                  : outcome == Outcome::Failed ? report::Status::Failed
                                                               : report::Status::Skipped;
    reportJob(*options.report, index, job, status, message, std::move(figures),
              options.settings.objectColour.value_or(blackPaper));
  };
  const QByteArray taken = "skipped, " + job.output + " exists";
  // What stands at the result's name, not following a link: nothing is ever
  // written outside the folder of the results.
  struct stat status {};
  if (lstat(job.output.constData(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      finished(Outcome::Failed, "cannot be saved, " + job.output + " is a folder");
      return;
    }
    const bool isInput = plan.inputFiles.contains({status.st_dev, status.st_ino});
    if (isInput || !options.overwrite) {
      finished(Outcome::Skipped, taken);
      return;
    }
  }
  try {
    BatchInput input(job.input, std::max(job.page, 0));
    sizeWarning.check(job.input, input.size());
    if (options.dryRun) {
      const QByteArray line = plannedLine(job) + '\n';
      std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), planned);
      std::fflush(planned);  // whole lines, even when a stop ends the program at once
      finished(Outcome::Written);
      return;
    }
    const std::int64_t cost = pictureCost(std::int64_t{input.size().width()} * input.size().height());
    if (!budget.take(cost, stop)) return;
    const struct Give {
      MemoryBudget& budget;
      std::int64_t cost;
      ~Give() { budget.give(cost); }
    } give{budget, cost};
    const platform::Existing existing = options.overwrite ? platform::Existing::Replace : platform::Existing::Keep;
    PageDone pageDone;
    if (options.report) {
      pageDone = [&](BatchForm& form, const std::vector<std::int32_t>* levels) {
        figures.push_back(pageFigures(form, options.analysis, levels));
      };
    }
    switch (processPicture(input, job.page, options.format, job.output, options.settings, options.analysis, existing,
                           stop, pageDone)) {
      case Done::Written: finished(Outcome::Written); break;
      // Another run took the name since it was looked at.
      case Done::NameTaken: finished(Outcome::Skipped, taken); break;
      case Done::Stopped: break;
    }
  } catch (const std::exception& error) {
    finished(Outcome::Failed, platform::errorBoxText(QString::fromUtf8(error.what())).toUtf8());
  }
}

}  // namespace

std::int64_t pictureCost(std::int64_t pixels) {
  constexpr std::int64_t bytesPerPixel = 12;  // 4 each for source and work, ~4 while decoding
  return pixels * bytesPerPixel;
}

std::int64_t defaultMemoryBudget() {
  return codecs::physicalMemoryBytes().value_or(std::int64_t{2} << 30) / 2;
}

namespace {

std::size_t pagesOf(const Plan& plan) {
  std::size_t pages = plan.unlisted.size();
  for (const Job& job : plan.jobs) pages += static_cast<std::size_t>(job.pages);
  return pages;
}

}  // namespace

Tally runJobs(const Plan& plan, const RunOptions& options, const std::atomic<bool>& stop, std::FILE* errors,
              bool progressBar, std::FILE* planned) {
  // Shared with the workers, which may outlive this call after a stop.
  struct Run {
    Run(const Plan& plan, const RunOptions& options, std::FILE* errors, bool progressBar)
        : plan(plan),
          options(options),
          reporter(errors, progressBar, pagesOf(plan)),
          sizeWarning(options.settingsPictureSize, reporter),
          budget(options.memoryBudget) {}
    const Plan plan;
    const RunOptions options;
    Reporter reporter;
    SizeWarning sizeWarning;
    MemoryBudget budget;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> running{0};
  };
  const auto run = std::make_shared<Run>(plan, options, errors, progressBar);
  for (const Unlisted& unlisted : plan.unlisted)
    run->reporter.finished(Reporter::Outcome::Failed, 1, unlisted.input, messageLine(unlisted.input, unlisted.reason));
  if (options.report) reportUnlisted(*options.report, plan);
  // A dry run reads headers only, in the plan's order.
  const int jobs = options.dryRun ? 1 : std::max(1, options.jobs);
  const auto threads = std::min<std::size_t>(static_cast<std::size_t>(jobs), plan.jobs.size());
  // Pictures done side by side share the cores; each picture's own steps take
  // no more threads than its share, and a lone picture takes them all.
  const int pictureThreads = static_cast<int>(std::max<std::size_t>(threads, 1));
  const int bandsPerPicture = std::max(1, foundation::availableCores() / pictureThreads);
  run->running = threads;
  for (std::size_t t = 0; t < threads; ++t) {
    std::thread([run, &stop, bandsPerPicture, planned] {
      const foundation::BandLimit limit(bandsPerPicture);
      for (std::size_t i = run->next++; i < run->plan.jobs.size() && !stop; i = run->next++) {
        doJob(i, run->plan.jobs[i], run->plan, run->options, stop, run->budget, run->reporter, run->sizeWarning, planned);
      }
      --run->running;
      run->reporter.wake();
    }).detach();
  }
  while (run->running > 0 && !stop) run->reporter.waitAndDraw();
  run->reporter.clearBar();
  // A finished worker lets go of the run just after it says so.
  while (!stop && run.use_count() > 1) std::this_thread::sleep_for(1ms);
  // After a stop the pictures in work are dropped: their threads are left to
  // the program's end, and what they do counts no more.
  return run->reporter.tally(/*close=*/true);
}

QString progressLine(std::size_t done, std::size_t total, double seconds, int columns) {
  constexpr int widest = 30;  // the bar's own width at most
  constexpr int narrowest = 5;
  const double rate = seconds > 0 ? done / seconds : 0;
  const QString left = rate > 0 ? QStringLiteral("%1 s left").arg(static_cast<long long>((total - done) / rate + 0.5))
                                : QStringLiteral("time left unknown");
  const QString counts = QStringLiteral("%1/%2, %3 pictures/s, %4").arg(done).arg(total).arg(rate, 0, 'f', 1).arg(left);
  const int room = std::max(columns - 1, 0);
  const int width = std::min<int>(widest, room - static_cast<int>(counts.size()) - 3);  // "[", "] "
  if (width < narrowest) return counts.left(room);
  const int filled = total == 0 ? width : static_cast<int>(width * done / total);
  QString bar = QString(filled, QLatin1Char('=')) + (filled < width ? QStringLiteral(">") : QString());
  bar = bar.leftJustified(width, QLatin1Char(' '), true);
  return QStringLiteral("[%1] %2").arg(bar, counts);
}

QString summaryLine(const Tally& tally, double seconds, RunEnd end) {
  const auto count = [](int number, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(number).arg(QLatin1String(number == 1 ? one : many));
  };
  const QString pages = QStringLiteral("%1 from %2").arg(count(tally.written, "page", "pages"), count(tally.files, "file", "files"));
  QString counts = QStringLiteral("%1 %2, %3 %4, %5 %6")
                       .arg(QLatin1String(end == RunEnd::DryRun ? "would write" : "written"), pages,
                            QLatin1String(end == RunEnd::DryRun ? "would fail" : "failed"))
                       .arg(tally.failed)
                       .arg(QLatin1String(end == RunEnd::DryRun ? "would skip" : "skipped"))
                       .arg(tally.skipped);
  if (end == RunEnd::Interrupted) counts = QStringLiteral("interrupted: %1, not done %2").arg(counts).arg(tally.notDone);
  if (end == RunEnd::DryRun) counts = QStringLiteral("dry run, nothing written: %1").arg(counts);
  if (tally.leftOut > 0) counts += QStringLiteral(", left out %1").arg(tally.leftOut);
  return QStringLiteral("%1 in %2 s").arg(counts).arg(seconds, 0, 'f', 1);
}

}  // namespace batch
