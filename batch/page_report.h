#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_form.h"
#include "batch/job_plan.h"
#include "batch/report/book_report.h"

namespace batch {

// Adds to `figures` the report's figures of a page done on `form`, its work
// picture final: from its source picture, its fields and, for the automatic
// modes, its cells' levels (`automaticLevels` when the smooth threshold took
// them straight, the grid's texts otherwise), with the source's thumbnail
// taken as the page was opened. The result's thumbnail and ink share come
// from its rows as they are packed: the function returned takes them, and
// fills them in once the last row has come.
codecs::PackedRowSeen addPageFigures(std::vector<report::PageFigures>& figures, BatchForm& form,
                                     const Analysis& analysis, const std::vector<std::int32_t>* automaticLevels,
                                     report::Thumbnail sourceThumbnail);

// The figures of each page of a result that was there, read from its file:
// no source, no levels. Throws as the loader does.
std::vector<report::PageFigures> resultFigures(const std::string& result, std::int32_t objectColour);

// The records of a finished job, its place in the run `order`: each page
// written with its figures, each page of a result that was there with the
// figures of its file, each page of a failed job with the message.
void reportJob(report::BookReport& book, std::size_t order, const Job& job, report::Status status,
               const std::string& message, std::vector<report::PageFigures> figures, std::int32_t objectColour);

// The records of the inputs that gave no job (failed), and of the files left
// out of the folders, after the jobs.
void reportUnlisted(report::BookReport& book, const Plan& plan);

// The report into `folder` (made first when missing) for the run of `plan`,
// titled with the command line, as the part of `shard` when the book is
// shared out. Throws UsageError when it cannot be written.
std::shared_ptr<report::BookReport> openReport(const std::string& folder, const Plan& plan, const std::string& title,
                                               const std::optional<std::pair<std::int32_t, std::int32_t>>& settingsSize,
                                               Shard shard);

// `wanted` of the plan's jobs spread evenly through it, in order (all when
// it has no more).
void keepSample(Plan& plan, std::size_t wanted);

}  // namespace batch
