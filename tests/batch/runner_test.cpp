// The runner's texts: the progress bar and the summary.
#include <gtest/gtest.h>

#include <algorithm>

#include "batch/job_runner.h"

namespace {

// Checks the two texts that the runner shows, the progress line and the closing summary, against
// fixed counts and times, so that rounding, plurals and width are exact.
TEST(ProgressLine, FitsEveryWidthAndShowsTheBarWhereThereIsRoom) {
  for (const int columns : {1, 10, 20, 39, 40, 45, 60, 80, 200}) {
    const std::string line = batch::progressLine(12, 3200, 2.0, columns);
    // The line stays shorter than the width, so at one column it must be empty.
    EXPECT_LT(line.size(), static_cast<std::size_t>(std::max(columns, 1))) << columns;
    if (columns < 80) continue;
    EXPECT_EQ(line, "[>                             ] 12/3200, 6.0 pictures/s, 531 s left") << columns;
  }
  EXPECT_EQ(batch::progressLine(12, 3200, 2.0, 40), "12/3200, 6.0 pictures/s, 531 s left");
  // Half of a 15-character bar is 7.5, cut to 7 signs. The rate is 16 / 2.0 = 8.0, leaving 16 / 8
  // = 2 s.
  EXPECT_EQ(batch::progressLine(16, 32, 2.0, 50), "[=======>       ] 16/32, 8.0 pictures/s, 2 s left");
}

TEST(SummaryLine, CountsPagesSaysTheirFilesAndWhenTheRunWasInterruptedOrDry) {
  batch::Tally tally{120, 1, 2, 77};
  tally.files = 100;
  using batch::RunEnd;
  EXPECT_EQ(batch::summaryLine(tally, 41.24), "written 120 pages from 100 files, failed 1, skipped 2 in 41.2 s");
  EXPECT_EQ(batch::summaryLine(tally, 3.0, RunEnd::Interrupted),
            "interrupted: written 120 pages from 100 files, failed 1, skipped 2, not done 77 in 3.0 s");
  EXPECT_EQ(batch::summaryLine(tally, 0.04, RunEnd::DryRun),
            "dry run, nothing written: would write 120 pages from 100 files, would fail 1, would skip 2 in 0.0 s");
  // The fifth value is the number left out, the sixth the files.
  const batch::Tally one{1, 0, 0, 0, 3, 1};
  EXPECT_EQ(batch::summaryLine(one, 0.5), "written 1 page from 1 file, failed 0, skipped 0, left out 3 in 0.5 s");
}

}  // namespace
