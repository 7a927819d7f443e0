#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "batch/batch_form.h"
#include "batch/job_plan.h"
#include "settings/replay.h"
#include "settings/settings_file.h"

namespace batch {

struct RunOptions {
  settings::Settings settings;
  Analysis analysis;
  bool overwrite = false;
  int jobs = 1;                   // pictures at once, at least 1
  std::int64_t memoryBudget = 0;  // bytes for the pictures held at once
};

struct Tally {
  int written = 0;
  int failed = 0;
  int skipped = 0;
};

// Memory a picture of `pixels` pixels takes while it is done: source and work
// picture, and about one more while it is decoded.
std::int64_t pictureCost(std::int64_t pixels);

// The memory a picture file will take, from a bitmap's headers; a file whose
// size they do not give (another kind, a broken file) counts as its length.
std::int64_t fileCost(const QString& fileName);

// Half of the machine's physical memory.
std::int64_t defaultMemoryBudget();

// Does the plan's jobs on `jobs` threads, starting a picture only while the
// memory that those in work take leaves room for it (one picture always
// runs). Writes `FILE: message` lines for failures and skips to `errors`, and,
// when `progressBar` is on, a one-line progress bar kept under them. Stops
// within a picture's step once `stop` is set; what was done so far counts.
Tally runJobs(const Plan& plan, const RunOptions& options, const std::atomic<bool>& stop, std::FILE* errors,
              bool progressBar);

// "written N, failed M, skipped K in S s"
QString summaryLine(const Tally& tally, double seconds);

}  // namespace batch
