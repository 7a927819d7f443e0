/*
 * Turns the pages of a batch run into the records of its report. For a page just done,
 * addPageFigures takes what the form knows and returns a callback that adds the result's thumbnail
 * and ink share once its packed rows are complete; for a result that was already there,
 * resultFigures measures the file instead. reportJob then makes one record a page, and
 * reportUnlisted adds the inputs without a job behind them, all into the book that openReport made
 * before the run.
 */
#include "batch/page_report.h"

#include <algorithm>
#include <stdexcept>

#include "batch/batch_options.h"
#include "batch/report/text_forms.h"
#include "codecs/scan_reader.h"
#include "segmentation/cell_geometry.h"
#include "segmentation/number_text.h"
#include "segmentation/smooth_threshold.h"

namespace batch {
namespace {

// The source thumbnail, region share and cells keep their defaults, as a result alone cannot tell
// them.
report::PageFigures resultOnly(const codecs::Bitmap& picture, std::int32_t objectColour) {
  const foundation::ConstSurface work = picture.pixels();
  report::PageFigures figures;
  figures.width = work.width;
  figures.height = work.height;
  figures.resolution = picture.resolution();
  const report::ResultMeasure result = report::measureResult(work, codecs::InkRule(objectColour));
  figures.result = result.thumbnail;
  figures.inkShare = result.inkShare;
  return figures;
}

// The page number a job's k-th page has in its input: 0 for the only one.
int pageNumber(const Job& job, std::size_t k) {
  // With job.page at 4 the number is 5; with job.page negative and 3 pages, k from 0 to 2 gives 1
  // to 3.
  if (job.page >= 0) return job.page + 1;
  return job.pages > 1 ? static_cast<int>(k) + 1 : 0;
}

}  // namespace

namespace {

report::PageFigures sourceFigures(BatchForm& form, const Analysis& analysis,
                                  const std::vector<std::int32_t>* automaticLevels, report::Thumbnail sourceThumbnail) {
  report::PageFigures figures;
  const foundation::ConstSurface source = form.sourcePixels();
  figures.width = source.width;
  figures.height = source.height;
  figures.resolution = form.work().resolution();
  figures.source = std::move(sourceThumbnail);
  // With one cell a side, the geometry serves just for the region's corners.
  const segmentation::CellGeometry region = segmentation::regionCells(form, 1);
  figures.regionShare = report::regionShare(source.width, source.height, region.x1, region.y1, region.x2, region.y2);
  if (analysis.grid == settings::GridUse::Fixed) return figures;
  const segmentation::CellGeometry cells = segmentation::regionCells(form, analysis.cellsPerSide);
  report::CellLevels levels;
  levels.n = cells.n;
  if (automaticLevels) {
    levels.levels = *automaticLevels;
  } else {
    for (int r = 1; r <= cells.n; ++r) {
      for (int c = 1; c <= cells.n; ++c) levels.levels.push_back(segmentation::readInteger(form.cellText(r, c)));
    }
  }
  // The automatic levels judge cells without text; the analysis does not.
  if (analysis.grid == settings::GridUse::Otsu && !cells.cellsEmpty() && cells.cellsInsideRegion() &&
      levels.levels.size() == static_cast<std::size_t>(cells.cellCount())) {
    // Reached only with one level for each cell; a list of another length leaves withoutText
    // unset.
    std::vector<foundation::Span> columns, rows;
    for (int i = 1; i <= cells.n; ++i) {
      columns.push_back({cells.left(i), cells.right(i)});
      rows.push_back({cells.top(i), cells.bottom(i)});
    }
    levels.withoutText = report::cellsAtTheirDarkest(source, columns, rows, levels.levels);
  }
  figures.cells = std::move(levels);
  return figures;
}

}  // namespace

codecs::PackedRowSeen addPageFigures(std::vector<report::PageFigures>& figures, BatchForm& form,
                                     const Analysis& analysis, const std::vector<std::int32_t>* automaticLevels,
                                     report::Thumbnail sourceThumbnail) {
  figures.push_back(sourceFigures(form, analysis, automaticLevels, std::move(sourceThumbnail)));
  // Owned by the callback, so that it lives as long as rows may still come.
  const auto measurer = std::make_shared<report::ResultMeasurer>(figures.back().width, figures.back().height);
  // The page is held by its index, since a later push_back may move the elements; the vector
  // itself is held by reference and must outlive the callback.
  return [&figures, page = figures.size() - 1, measurer](std::int32_t y, const unsigned char* bits, bool inkIsOne) {
    measurer->add(y, bits, inkIsOne);
    if (!measurer->complete()) return;
    report::ResultMeasure result = measurer->measure();
    figures[page].result = std::move(result.thumbnail);
    figures[page].inkShare = result.inkShare;
  };
}

std::vector<report::PageFigures> resultFigures(const std::string& result, std::int32_t objectColour) {
  BatchInput input(result);
  std::vector<report::PageFigures> pages;
  for (int page = 0; page < input.pageCount(); ++page) pages.push_back(resultOnly(input.page(page), objectColour));
  return pages;
}

void reportJob(report::BookReport& book, std::size_t order, const Job& job, report::Status status,
               const std::string& message, std::vector<report::PageFigures> figures, std::int32_t objectColour) {
  if (status == report::Status::Skipped) {
    // Read only now, from the result itself: its source was not.
    try {
      figures = resultFigures(job.output, objectColour);
    } catch (const std::exception&) {
      // An unreadable result still gets its records, only without figures; their number then comes
      // from job.pages.
      figures.clear();
    }
  }
  // Figures gathered before the failure are dropped, so that a failed job's records show no
  // pictures.
  if (status == report::Status::Failed) figures.clear();
  // At least one record, even with job.pages at 0 and no figures; 3 figures with job.pages at 1
  // give 3 records.
  const std::size_t pages = std::max(figures.size(), static_cast<std::size_t>(std::max(job.pages, 1)));
  for (std::size_t k = 0; k < pages; ++k) {
    report::PageRecord record{order,
                              job.input,
                              pageNumber(job, k),
                              job.output,
                              status,
                              message,
                              {}};
    if (k < figures.size()) record.figures = std::move(figures[k]);
    book.add(std::move(record));
  }
}

namespace {

// Why a file of a folder was left out: "... (.png, .tif, ...)".
std::string leftOutReason() {
  std::string extensions;
  for (const codecs::ScanExtension& entry : codecs::scanFileExtensions)
    extensions += (extensions.empty() ? "." : ", .") + std::string(entry.extension);
  return "not a picture of the kinds a folder stands for (" + extensions + ")";
}

}  // namespace

void reportUnlisted(report::BookReport& book, const Plan& plan) {
  // The orders go on after the jobs': with 10 jobs the first unlisted input gets 10, and the
  // left-out files follow the last unlisted one.
  std::size_t order = plan.jobs.size();
  for (const Unlisted& unlisted : plan.unlisted)
    book.add({order++, unlisted.input, 0, {}, report::Status::Failed, unlisted.reason, {}});
  if (!book.listsLeftOut()) return;
  const std::string reason = leftOutReason();
  for (const std::string& file : plan.leftOut) book.add({order++, file, 0, {}, report::Status::LeftOut, reason, {}});
}

std::shared_ptr<report::BookReport> openReport(const std::string& folder, const Plan& plan, const std::string& title,
                                               const std::optional<std::pair<std::int32_t, std::int32_t>>& settingsSize,
                                               Shard shard) {
  report::Header header;
  header.title = title;
  if (shard.count > 1) {
    header.part = shard.index;
    header.parts = shard.count;
  }
  // An unlisted input counts as one page; files left out of the folders are not counted.
  header.pagesExpected = plan.unlisted.size();
  for (const Job& job : plan.jobs) header.pagesExpected += static_cast<std::size_t>(job.pages);
  try {
    return std::make_shared<report::BookReport>(folder, header, settingsSize);
  } catch (const std::runtime_error& error) {
    // As a UsageError it makes main end with the usage status before a picture is started.
    throw UsageError(std::string("--report cannot be written: ") + error.what());
  }
}

// Thins out plan.jobs alone; unlisted inputs and left-out files stay in the plan and are still
// reported.
void keepSample(Plan& plan, std::size_t wanted) {
  std::vector<Job> kept;
  for (const std::size_t i : report::evenlySpread(plan.jobs.size(), wanted)) kept.push_back(plan.jobs[i]);
  plan.jobs = std::move(kept);
}

}  // namespace batch
