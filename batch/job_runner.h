#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "batch/batch_form.h"
#include "batch/job_plan.h"
#include "batch/report/book_report.h"
#include "settings/replay.h"
#include "settings/settings_file.h"

namespace batch {

// A picture's width and height.
struct PictureSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const PictureSize&) const = default;
};

struct RunOptions {
  settings::Settings settings;
  Analysis analysis;
  ResultFormat format = ResultFormat::Bmp;
  bool overwrite = false;
  // Writes nothing: each job's result is printed on `plan` instead, after its
  // input's headers are read, and counted as a real run would count it.
  bool dryRun = false;
  int jobs = 1;                   // pictures at once, at least 1
  std::int64_t memoryBudget = 0;  // bytes for the pictures held at once
  // The size of the picture the settings were saved with, when their region
  // applies: a picture of another size is named once on stderr.
  std::optional<PictureSize> settingsPictureSize;
  // Where each page's record goes as it is done (--report); none: nowhere.
  std::shared_ptr<report::BookReport> report;
};

// Pages, each a result's or a page of one, as the inputs' headers say; an
// input that gives no page to count (a folder that cannot be read, a file
// that cannot be opened) counts as one.
struct Tally {
  int written = 0;
  int failed = 0;
  int skipped = 0;
  int notDone = 0;  // not started or dropped when the run was stopped
  int leftOut = 0;  // files in the folders of other kinds than pictures (files, not pages)
  int files = 0;    // the input files the written pages came from
};

// Memory a picture of `pixels` pixels takes while it is done: source and work
// picture, and about one more while it is decoded.
std::int64_t pictureCost(std::int64_t pixels);

// Half of the machine's physical memory.
std::int64_t defaultMemoryBudget();

// Does the plan's jobs on `jobs` threads, starting a picture only while the
// memory that those in work take leaves room for it (one picture always
// runs). Writes `FILE: message` lines for failures and skips to `errors`
// (control characters escaped, so that each stays one line), and, when
// `progressBar` is on, a one-line progress bar kept under them that fits the
// terminal's width. The plan's unlisted inputs count as failed. Stops within
// a picture's step once `stop` is set; what was done so far counts, and the
// rest is not done. A stop returns at once: the pictures in work are dropped
// and left to their threads, which the caller ends by ending the program
// (their results are unnamed files until they are whole: see
// codecs::saveNewFile). `stop` must last until then.
// With options.dryRun, one job at a time, its line "INPUT -> RESULT, N
// page(s)" written to `planned` in the plan's order.
Tally runJobs(const Plan& plan, const RunOptions& options, const std::atomic<bool>& stop, std::FILE* errors,
              bool progressBar, std::FILE* planned = stdout);

// The progress bar's line for a terminal `columns` wide, kept short of its
// last column, where some terminals wrap: "[=====>    ] 12/32, 5.3 pictures/s,
// 4 s left", the bar narrower or left out where room is short.
std::string progressLine(std::size_t done, std::size_t total, double seconds, int columns);

// "written N pages from F files, failed M, skipped K in S s"; after a stop
// "interrupted: written ..., not done L in S s"; ", left out O" before " in"
// when the folders held O files of other kinds. A dry run's line begins
// "dry run, nothing written: would write N pages from F files".
enum class RunEnd { Finished, Interrupted, DryRun };
std::string summaryLine(const Tally& tally, double seconds, RunEnd end = RunEnd::Finished);

}  // namespace batch
