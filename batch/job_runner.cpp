#include "batch/job_runner.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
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
#include "codecs/messages.h"
#include "foundation/row_bands.h"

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
std::string messageLine(const std::string& name, const std::string& message) {
  return foundation::escapeControls(name + ": " + message);
}

// printf's text, in the C locale's numbers, as the rest of the program has none other.
std::string formatted(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list again;
  va_copy(again, arguments);
  const int size = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

// The counts and stderr, shared by the workers and the progress bar.
class Reporter {
 public:
  Reporter(std::FILE* out, bool bar, std::size_t total) : out_(out), bar_(bar), total_(total) {}

  enum class Outcome { Written, Failed, Skipped };

  // Counts the `pages` of a finished picture; `line` (without its newline)
  // goes above the bar.
  void finished(Outcome outcome, int pages, const std::string& input, const std::string& line = {}) {
    {
      const std::lock_guard lock(mutex_);
      if (closed_) return;
      if (outcome == Outcome::Written) {
        tally_.written += pages;
        writtenFrom_.insert(input);
      }
      if (outcome == Outcome::Failed) tally_.failed += pages;
      if (outcome == Outcome::Skipped) tally_.skipped += pages;
      if (!line.empty()) print(line);
    }
    changed_.notify_all();
  }

  // A line above the bar that counts nothing.
  void note(const std::string& line) {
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
  void print(const std::string& line) {
    if (closed_) return;
    if (bar_) std::fputs("\r\033[K", out_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
    if (bar_) drawBar();
    std::fflush(out_);
  }

  void drawBar() {
    const std::size_t done = static_cast<std::size_t>(tally_.written + tally_.failed + tally_.skipped);
    const std::string text = progressLine(done, total_, secondsSince(start_), terminalColumns(fileno(out_)));
    std::fprintf(out_, "\r%s\033[K", text.c_str());
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::FILE* const out_;
  const bool bar_;
  const std::size_t total_;
  const Clock::time_point start_ = Clock::now();
  Tally tally_;
  std::set<std::string> writtenFrom_;  // the inputs of the pages written
  bool closed_ = false;
};

std::string sizeText(PictureSize size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }

// Said once a run, for the first picture whose size differs from the one the
// settings were saved with.
class SizeWarning {
 public:
  SizeWarning(std::optional<PictureSize> saved, Reporter& reporter) : saved_(saved), reporter_(reporter) {}

  void check(const std::string& input, PictureSize size) {
    if (!saved_ || size == *saved_ || said_.exchange(true)) return;
    reporter_.note(messageLine(input, sizeText(size) + ", the settings were saved on a picture of " + sizeText(*saved_) +
                                          ": their region may cover another part of it (--whole-picture takes each "
                                          "picture whole); the size of other pictures is not checked"));
  }

 private:
  const std::optional<PictureSize> saved_;
  Reporter& reporter_;
  std::atomic<bool> said_{false};
};

// "INPUT -> RESULT, N pages", one line whatever the names hold.
std::string plannedLine(const Job& job) {
  const std::string pages = std::to_string(job.pages) + (job.pages == 1 ? " page" : " pages");
  return foundation::escapeControls(job.input + " -> " + job.output + ", " + pages);
}

void doJob(std::size_t index, const Job& job, const Plan& plan, const RunOptions& options, const std::atomic<bool>& stop,
           MemoryBudget& budget, Reporter& reporter, SizeWarning& sizeWarning, std::FILE* planned) {
  using Outcome = Reporter::Outcome;
  std::vector<report::PageFigures> figures;  // of the pages done, for the report
  const auto finished = [&](Outcome outcome, const std::string& message = {}) {
    reporter.finished(outcome, job.pages, job.input, message.empty() ? std::string() : messageLine(job.input, message));
    if (!options.report || options.dryRun) return;
    const report::Status status = outcome == Outcome::Written  ? report::Status::Written
                                  : outcome == Outcome::Failed ? report::Status::Failed
                                                               : report::Status::Skipped;
    reportJob(*options.report, index, job, status, message, std::move(figures),
              options.settings.objectColour.value_or(blackPaper));
  };
  const std::string taken = "skipped, " + job.output + " exists";
  // What stands at the result's name, not following a link: nothing is ever
  // written outside the folder of the results.
  struct stat status {};
  if (lstat(job.output.c_str(), &status) == 0) {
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
    sizeWarning.check(job.input, {input.width(), input.height()});
    if (options.dryRun) {
      const std::string line = plannedLine(job) + '\n';
      std::fwrite(line.data(), 1, line.size(), planned);
      std::fflush(planned);  // whole lines, even when a stop ends the program at once
      finished(Outcome::Written);
      return;
    }
    // Every page is costed from its headers before any is decoded.
    const std::int64_t cost = pictureCost(largestPagePixels(input, job.page, options.format));
    if (!budget.take(cost, stop)) return;
    const struct Give {
      MemoryBudget& budget;
      std::int64_t cost;
      ~Give() { budget.give(cost); }
    } give{budget, cost};
    const codecs::Existing existing = options.overwrite ? codecs::Existing::Replace : codecs::Existing::Keep;
    PageDone pageDone;
    PageOpening pageOpening;
    // The source's thumbnail from the rows the opening copies, while they are
    // in the cache: read again later, they would cost most of the report's time.
    std::optional<report::SourceThumbnailer> sourceThumbnail;
    if (options.report) {
      pageOpening = [&](std::int32_t width, std::int32_t height) -> foundation::RowCopied {
        sourceThumbnail.emplace(width, height);
        return [&thumbnailer = *sourceThumbnail](std::int32_t y, const foundation::PixelWord* row) {
          thumbnailer.add(y, row);
        };
      };
      pageDone = [&](BatchForm& form, const std::vector<std::int32_t>* levels) {
        return addPageFigures(figures, form, options.analysis, levels, sourceThumbnail->take());
      };
    }
    switch (processPicture(input, job.page, options.format, job.output, options.settings, options.analysis, existing,
                           stop, pageDone, pageOpening)) {
      case Done::Written: finished(Outcome::Written); break;
      // Another run took the name since it was looked at.
      case Done::NameTaken: finished(Outcome::Skipped, taken); break;
      case Done::Stopped: break;
    }
  } catch (const std::exception& error) {
    finished(Outcome::Failed, codecs::messages::errorBoxText(error.what()));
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

std::string progressLine(std::size_t done, std::size_t total, double seconds, int columns) {
  constexpr int widest = 30;  // the bar's own width at most
  constexpr int narrowest = 5;
  const double rate = seconds > 0 ? done / seconds : 0;
  const std::string left = rate > 0 ? std::to_string(static_cast<long long>((total - done) / rate + 0.5)) + " s left"
                                    : "time left unknown";
  const std::string counts = formatted("%zu/%zu, %.1f pictures/s, %s", done, total, rate, left.c_str());
  const int room = std::max(columns - 1, 0);
  const int width = std::min<int>(widest, room - static_cast<int>(counts.size()) - 3);  // "[", "] "
  if (width < narrowest) return counts.substr(0, static_cast<std::size_t>(room));
  const int filled = total == 0 ? width : static_cast<int>(width * done / total);
  std::string bar = std::string(static_cast<std::size_t>(filled), '=') + (filled < width ? ">" : "");
  bar.resize(static_cast<std::size_t>(width), ' ');
  return "[" + bar + "] " + counts;
}

std::string summaryLine(const Tally& tally, double seconds, RunEnd end) {
  const auto count = [](int number, const char* one, const char* many) {
    return std::to_string(number) + " " + (number == 1 ? one : many);
  };
  const bool dry = end == RunEnd::DryRun;
  std::string counts = std::string(dry ? "would write " : "written ") + count(tally.written, "page", "pages") +
                       " from " + count(tally.files, "file", "files") + (dry ? ", would fail " : ", failed ") +
                       std::to_string(tally.failed) + (dry ? ", would skip " : ", skipped ") +
                       std::to_string(tally.skipped);
  if (end == RunEnd::Interrupted) counts = "interrupted: " + counts + ", not done " + std::to_string(tally.notDone);
  if (dry) counts = "dry run, nothing written: " + counts;
  if (tally.leftOut > 0) counts += ", left out " + std::to_string(tally.leftOut);
  return counts + " in " + formatted("%.1f", seconds) + " s";
}

}  // namespace batch
