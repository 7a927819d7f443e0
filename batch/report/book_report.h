#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "batch/report/page_figures.h"

// A batch's report: a contact sheet of its pages (index.html, with the
// thumbnails as files beside it) and their figures as CSV (pages.csv), the
// pages with warnings first. No Qt.
namespace report {

enum class Status { Written, Skipped, Failed, LeftOut };

// One page of the run, or a file that gave none (a failure, a file left out).
struct PageRecord {
  std::size_t order = 0;  // the input's place in the run
  std::string input;      // the name as given, the system's bytes
  int page = 0;           // from 1 for a page of a file of several; 0 for the only one
  std::string output;     // the result's name; empty for none
  Status status = Status::Written;
  std::string message;    // why it was skipped, failed or left out
  std::optional<PageFigures> figures;
  int part = 0;  // the share of the book whose run listed it, from 1; 0: the whole book
};

// What may be wrong with a page, most serious first.
enum class Warning { Failed, LeftOut, BlankOrInk, InkFar, SizeDiffers, RegionOutside, NoResolution };
inline constexpr Warning allWarnings[] = {Warning::Failed,      Warning::LeftOut,       Warning::BlankOrInk,
                                          Warning::InkFar,      Warning::SizeDiffers,   Warning::RegionOutside,
                                          Warning::NoResolution};
// Its short name in the CSV and the page's filters: "failed", "ink-far", ...
const char* warningId(Warning warning);
// Its label above the cards: "ink share far from the book's", ...
const char* warningLabel(Warning warning);

// The rules' limits. A page's ink share is far from the book's when it lies
// further from the median of the pages' shares than farInkSpreads times their
// spread (the median absolute deviation, scaled to a normal deviation), than
// farInkRatio of the median, and than farInkFloor; it takes at least
// minimumPagesToCompare pages to tell.
inline constexpr double farInkSpreads = 4;
inline constexpr double farInkRatio = 0.5;
inline constexpr double farInkFloor = 0.01;
inline constexpr std::size_t minimumPagesToCompare = 3;
// Blank: less ink than this share; mostly ink: more than this one.
inline constexpr double blankInk = 0.002;
inline constexpr double mostlyInk = 0.5;
// The region leaves much of the page outside: more than this share.
inline constexpr double outsideLimit = 0.2;

struct Judged {
  std::vector<Warning> warnings;  // in allWarnings' order
  std::vector<std::string> notes; // one for each warning, what the card says
  int score = 0;                  // higher: worse
};

struct Judgement {
  std::vector<Judged> pages;        // as the records
  std::optional<double> medianInk;  // none with too few pages
  std::vector<std::size_t> worstFirst;  // indices of the records
};

// The warnings of each record against the others (records in the run's
// order: by order, then page). `settingsSize` is the picture the settings
// were saved on, when their region applies.
Judgement judge(const std::vector<PageRecord>& records,
                const std::optional<std::pair<std::int32_t, std::int32_t>>& settingsSize);

// The run as the report's header describes it.
enum class RunState { Running, Finished, Interrupted };
struct Header {
  std::string title;  // what was run, such as "--grid otsu --cells 27"
  std::size_t pagesExpected = 0;
  RunState state = RunState::Running;
  std::string writtenAt;  // the local time of this writing, "2027-01-03 12:55:14"
  // A run of one of `parts` shares of the book, from 1, lists its records as
  // its own part of the folder, and the page and CSV show all parts there;
  // parts 0: the run is the whole book.
  int part = 0;
  int parts = 0;
  std::vector<int> partsMissing;  // the parts not in the folder at this writing
};

// How a record's files are named in the report's folder, and where its
// result is from it.
struct RecordFiles {
  std::string sourceThumbnail;  // "thumbnails/p000012-2-source.png", empty: none
  std::string resultThumbnail;
  std::string levels;
  std::string resultUrl;  // relative URL of the result, empty: none
};

// The whole contact sheet and the CSV for the records, `files` beside each.
std::string renderHtml(const std::vector<PageRecord>& records, const std::vector<RecordFiles>& files,
                       const Judgement& judgement, const Header& header);
std::string renderCsv(const std::vector<PageRecord>& records, const Judgement& judgement);

// A part's records as CSV: the columns of renderCsv, then what the page needs
// to show them again (their order, exact shares, thumbnails, result URL),
// and its reader; none when the text is not such a part. The records read
// are marked as `part`; their figures hold the thumbnails' sizes only.
struct Listed {
  std::vector<PageRecord> records;
  std::vector<RecordFiles> files;  // as the records
};
std::string renderPartCsv(const Listed& listed, const Judgement& judgement);
std::optional<Listed> readPartCsv(std::string_view text, int part);

// A part's file name in the report's folder: "pages-2-of-3.csv".
std::string partCsvName(int part, int parts);

// The report of a run in a folder, made as pages finish, from any thread.
// Records are handed to the report's own thread, which writes each one's
// thumbnails and then lists it, so that the pages do not wait for the disk;
// the page and the CSV are written again whole, each under a temporary name
// renamed over the old one, at the start, at most every rewriteInterval as
// records come, and at the end, so that a killed run leaves a whole report
// of the pages it listed. Every file is synced before a page names it, as
// the results are, so that a power cut leaves a whole report too.
class BookReport {
 public:
  static constexpr std::chrono::milliseconds rewriteInterval{500};
  // Records waiting for the writer at most; add() waits beyond.
  static constexpr std::size_t maxQueued = 32;

  // `folder` must exist. Writes the empty report at once; throws
  // std::runtime_error with a message when it cannot.
  BookReport(std::string folder, Header header, std::optional<std::pair<std::int32_t, std::int32_t>> settingsSize);
  // Lists what waits, without a last writing (finish() gives that).
  ~BookReport();
  BookReport(const BookReport&) = delete;
  BookReport& operator=(const BookReport&) = delete;

  // Hands a record to the writer; the first failure to write is kept for
  // finish(). Nothing once finish() has begun.
  void add(PageRecord record);
  // Lists every record handed over, then writes the report with the run's
  // end; none or the first write error.
  std::optional<std::string> finish(RunState state);
  // Whether this run lists the files left out: each part's run finds the
  // same ones, so only the first part lists them.
  bool listsLeftOut() const { return header_.parts == 0 || header_.part == 1; }

 private:
  void writeQueued();            // the writer's loop
  void list(PageRecord record);  // its thumbnails, then the record
  // With the lock held: the page and the CSV as they stand; throws
  // std::runtime_error, or keeps the first error.
  void writeReport();
  void writePageAndCsv();
  void writeKeepingError();

  const std::string folder_;
  std::string realFolder_;  // links are relative to it
  std::mutex mutex_;
  std::condition_variable queued_;  // a record waits, or the writer is to stop
  std::condition_variable taken_;   // room in the queue
  std::deque<PageRecord> queue_;
  bool stopping_ = false;
  Header header_;
  const std::optional<std::pair<std::int32_t, std::int32_t>> settingsSize_;
  // Every part's records, the one of this run included, in the book's order.
  Listed allParts();
  // Each part file's device and inode, zeros for none: a part is replaced
  // whole, under a new inode, at each writing.
  using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;
  std::vector<FileIdentity> partIdentities() const;
  static constexpr int maxPartReadings = 8;

  Listed listed_;  // in the run's order
  std::chrono::steady_clock::time_point lastWrite_{};
  bool closed_ = false;
  bool thumbnailsUnsynced_ = false;  // thumbnails made since the last writing
  std::optional<std::string> error_;
  std::thread writer_;  // started once the empty report is written
};

}  // namespace report
