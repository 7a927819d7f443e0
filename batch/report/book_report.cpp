/*
 * Keeps the records of a run and writes them as a folder with index.html, pages.csv and PNG
 * thumbnails, rewritten while the run goes on. add() queues a record; one writer thread saves its
 * thumbnails, files it in listed_ in the run's order and rewrites the report once rewriteInterval
 * has passed; finish() drains the queue and writes the last state. judge() works out warnings and
 * the worst-first order before each rendering. In a shared-out book each run writes its own part
 * CSV and builds the page from all parts it can read. mutex_ guards what the threads share.
 */
#include "batch/report/book_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>
#include <iterator>
#include <stdexcept>
#include <tuple>

#include "batch/report/text_forms.h"
#include "codecs/file_io.h"
#include "codecs/grey_png_writer.h"

namespace report {
namespace {

// A number with `decimals` decimals, a point whatever the locale.
std::string fixed(double value, int decimals) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, end.ptr);
}
// A share of 1 is 100 per cent: 0.1234 gives 12.3 with the default single decimal.
std::string perCent(double share, int decimals = 1) { return fixed(100 * share, decimals); }

// Words one blank apart.
void appendWord(std::string& words, const std::string& word) {
  if (!words.empty()) words += ' ';
  words += word;
}

std::string sizeText(std::int32_t width, std::int32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Any unit but the inch is taken as dots per centimetre: 118.11 gives about 300.
double dotsPerInch(double value, codecs::ResolutionUnit unit) {
  return unit == codecs::ResolutionUnit::Inch ? value : value * 2.54;
}

// The weights of a page's warnings are added up in judge: InkFar with SizeDiffers makes 50 and
// comes before BlankOrInk alone at 40. A new Warning needs an entry here, in warningId and in
// warningLabel, or it weighs nothing and has no name.
int severity(Warning warning) {
  switch (warning) {
    case Warning::Failed: return 100;
    case Warning::LeftOut: return 60;
    case Warning::BlankOrInk: return 40;
    case Warning::InkFar: return 30;
    case Warning::SizeDiffers: return 20;
    case Warning::RegionOutside: return 15;
    case Warning::NoResolution: return 5;
  }
  return 0;
}

// Takes a copy, as nth_element reorders the values. The list must not be empty, since the middle
// element is read unchecked; judge asks only once it has minimumPagesToCompare values.
double median(std::vector<double> values) {
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1) return upper;
  // With an even count the lower middle value is the largest one before `middle`: for 4, 1, 3, 2
  // the upper is 3, the lower 2 and the median 2.5.
  return (upper + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle))) / 2;
}

}  // namespace

// These ids go into the cards' data-warnings, the filter buttons and the CSV. The script splits a
// card's list at blanks and the page takes the ids unescaped, so an id must hold neither blanks
// nor markup characters.
const char* warningId(Warning warning) {
  switch (warning) {
    case Warning::Failed: return "failed";
    case Warning::LeftOut: return "left-out";
    case Warning::BlankOrInk: return "blank-or-ink";
    case Warning::InkFar: return "ink-far";
    case Warning::SizeDiffers: return "size";
    case Warning::RegionOutside: return "region";
    case Warning::NoResolution: return "no-resolution";
  }
  return "";
}

// Put into the page unescaped, so a label must hold no character that HTML text gives a meaning,
// such as an ampersand.
const char* warningLabel(Warning warning) {
  switch (warning) {
    case Warning::Failed: return "failed";
    case Warning::LeftOut: return "left out";
    case Warning::BlankOrInk: return "blank or mostly ink among pages that are not";
    case Warning::InkFar: return "ink share far from the book's";
    case Warning::SizeDiffers: return "size differs from the settings' picture";
    case Warning::RegionOutside: return "region leaves much of the page outside";
    case Warning::NoResolution: return "source without a resolution";
  }
  return "";
}

// First finds the book's median ink and how far a page may lie from it, then notes each page's
// warnings, then scores and sorts. The records must come in the run's order, since the check for
// blank pages looks at neighbours. judgement.pages has one entry for each record, at the same
// index.
Judgement judge(const std::vector<PageRecord>& records,
                const std::optional<std::pair<std::int32_t, std::int32_t>>& settingsSize) {
  Judgement judgement;
  judgement.pages.resize(records.size());
  std::vector<double> inks;
  std::vector<std::size_t> measured;  // the records with figures, in the run's order
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!records[i].figures) continue;
    inks.push_back(records[i].figures->inkShare);
    measured.push_back(i);
  }
  double farLimit = 0;
  // With fewer measured pages medianInk stays unset, which turns the InkFar check off.
  if (inks.size() >= minimumPagesToCompare) {
    const double middle = median(inks);
    std::vector<double> deviations;
    for (const double ink : inks) deviations.push_back(std::abs(ink - middle));
    // The median absolute deviation times 1.4826 estimates the standard deviation of normally
    // distributed values, and a few odd pages hardly move it.
    const double spread = 1.4826 * median(deviations);
    judgement.medianInk = middle;
    // The widest limit counts: in a very even book the spread nears 0, and the ratio and the floor
    // then keep small differences from being marked.
    farLimit = std::max({farInkSpreads * spread, farInkRatio * middle, farInkFloor});
  }
  // Warnings and notes grow together, so that index w means the same finding in both; card pairs
  // them by that index.
  const auto note = [&](std::size_t i, Warning warning, std::string text) {
    judgement.pages[i].warnings.push_back(warning);
    judgement.pages[i].notes.push_back(std::move(text));
  };
  // A page that is blank (0) or mostly ink (1), or neither (-1).
  const auto extreme = [&](std::size_t i) {
    const double ink = records[i].figures->inkShare;
    return ink < blankInk ? 0 : ink > mostlyInk ? 1 : -1;
  };
  std::vector<std::size_t> place(records.size(), 0);  // a measured record's index in `measured`
  // Records without figures keep 0, which is never read, as they are skipped before their place is
  // looked up.
  for (std::size_t k = 0; k < measured.size(); ++k) place[measured[k]] = k;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const PageRecord& record = records[i];
    if (record.status == Status::Failed) note(i, Warning::Failed, "failed: " + record.message);
    if (record.status == Status::LeftOut) note(i, Warning::LeftOut, "left out: " + record.message);
    // The checks below need figures; a failed or left-out record without them keeps its status
    // warning alone.
    if (!record.figures) continue;
    const PageFigures& figures = *record.figures;
    // Mostly ink or blank where the measured pages on either side are not.
    const std::size_t k = place[i];
    const int kind = extreme(i);
    const bool before = k > 0, after = k + 1 < measured.size();
    // A page with no measured neighbour is not marked, and two blank pages in a row mark neither.
    // A blank page between a mostly ink one and an ordinary one is marked, since the kinds differ.
    if (kind >= 0 && (before || after) && !(before && extreme(measured[k - 1]) == kind) &&
        !(after && extreme(measured[k + 1]) == kind)) {
      note(i, Warning::BlankOrInk, std::string(kind == 0 ? "blank" : "mostly ink") + ", where the pages beside it are not");
    }
    if (judgement.medianInk && std::abs(figures.inkShare - *judgement.medianInk) > farLimit) {
      note(i, Warning::InkFar,
           "ink " + perCent(figures.inkShare) + " %, far from the book's " + perCent(*judgement.medianInk) + " %");
    }
    // Width is compared with width and height with height, so a picture of 200 x 300 is marked
    // against settings saved on 300 x 200.
    if (settingsSize && (figures.width != settingsSize->first || figures.height != settingsSize->second)) {
      note(i, Warning::SizeDiffers,
           sizeText(figures.width, figures.height) + ", the settings were saved on " +
               sizeText(settingsSize->first, settingsSize->second));
    }
    // A regionShare of 0.7 leaves 0.3 outside, which the note shows as 30 %.
    if (1 - figures.regionShare > outsideLimit)
      note(i, Warning::RegionOutside, "the region leaves " + perCent(1 - figures.regionShare, 0) + " % of the page outside");
    if (!figures.resolution) note(i, Warning::NoResolution, "the source gives no resolution");
  }
  for (Judged& page : judgement.pages) {
    for (const Warning warning : page.warnings) page.score += severity(warning);
  }
  // Holds indices into the records: scores of 0, 50 and 5 give 1, 2, 0.
  judgement.worstFirst.resize(records.size());
  std::iota(judgement.worstFirst.begin(), judgement.worstFirst.end(), std::size_t{0});
  // Stable, so that pages with equal scores, such as those without warnings, stay in the run's
  // order.
  std::stable_sort(judgement.worstFirst.begin(), judgement.worstFirst.end(), [&](std::size_t a, std::size_t b) {
    return judgement.pages[a].score > judgement.pages[b].score;
  });
  return judgement;
}

namespace {

std::string resolutionText(const std::optional<codecs::Resolution>& resolution) {
  if (!resolution) return "none";
  const double x = dotsPerInch(resolution->x, resolution->unit);
  const double y = dotsPerInch(resolution->y, resolution->unit);
  // Within 0.05 of a whole number the decimals are dropped, which hides the rounding of a value
  // converted from centimetres: 299.9994 shows as 300, while 72.5 stays 72.5.
  const auto dpi = [](double value) { return std::abs(value - std::round(value)) < 0.05 ? fixed(value, 0) : fixed(value, 1); };
  return x == y ? dpi(x) + " dpi" : dpi(x) + " x " + dpi(y) + " dpi";
}

// Both a CSS class of the page and the status field of the CSVs. readPartRow finds the status
// again by comparing with these texts, so they must differ from each other, and a changed one
// makes parts already written unreadable.
const char* statusClass(Status status) {
  switch (status) {
    case Status::Written: return "written";
    case Status::Skipped: return "skipped";
    case Status::Failed: return "failed";
    case Status::LeftOut: return "left-out";
  }
  return "";
}

// `source` is escaped here; `alt` goes in as it is and must be plain text. The size lets a browser
// keep the room before the picture is loaded.
std::string image(const std::string& source, const Thumbnail& thumbnail, const char* alt) {
  return "<img src=\"" + escapeHtml(source) + "\" width=\"" + std::to_string(thumbnail.width) + "\" height=\"" +
         std::to_string(thumbnail.height) + "\" alt=\"" + alt + "\">";
}

// With n = 2, levels 90, 120, 100, 110 and withoutText 1 this gives "2 x 2 cells, levels 90 to
// 120, 1 without text".
std::string levelsText(const CellLevels& cells) {
  std::string text = std::to_string(cells.n) + " x " + std::to_string(cells.n) + " cells";
  if (!cells.levels.empty()) {
    const auto [low, high] = std::minmax_element(cells.levels.begin(), cells.levels.end());
    text += ", levels " + std::to_string(*low) + " to " + std::to_string(*high);
  }
  if (cells.withoutText) text += ", " + std::to_string(*cells.withoutText) + " without text";
  return text;
}

// The data attributes are what the script works on: filters read data-warnings, the sorts
// data-rank, data-name and data-page. Names and messages pass through readableName and then
// escapeHtml, since they can hold characters that would break the markup.
std::string card(const PageRecord& record, const RecordFiles& files, const Judged& judged, std::size_t rank) {
  const std::string name = readableName(record.input);
  std::string warnings;
  for (const Warning warning : judged.warnings) appendWord(warnings, warningId(warning));
  std::string html = "<article class=\"card" + std::string(judged.warnings.empty() ? "" : " warned") +
                     "\" data-rank=\"" + std::to_string(rank) + "\" data-score=\"" + std::to_string(judged.score) + "\" data-name=\"" + escapeHtml(name) +
                     "\" data-page=\"" + std::to_string(record.page) + "\" data-warnings=\"" + warnings + "\">\n";
  const PageFigures* figures = record.figures ? &*record.figures : nullptr;
  if (figures) {
    html += "<div class=\"pictures\">";
    // The placeholder stands for two cases: a page measured from an existing result, which has no
    // source picture, and a thumbnail that could not be saved, whose name list left empty.
    html += figures->source.empty() || files.sourceThumbnail.empty()
                ? "<div class=\"none\">source not read</div>"
                : "<figure>" + image(files.sourceThumbnail, figures->source, "source") + "</figure>";
    if (!figures->result.empty() && !files.resultThumbnail.empty()) {
      const std::string picture = image(files.resultThumbnail, figures->result, "result");
      html += "<figure>" + (files.resultUrl.empty() ? picture : "<a href=\"" + escapeHtml(files.resultUrl) + "\">" + picture + "</a>") +
              "</figure>";
    }
    html += "</div>\n";
  }
  html += "<h2 class=\"name\">" + escapeHtml(name);
  // Page 0 means the only page of its input, so no number is shown.
  if (record.page > 0) html += " <span class=\"page\">page " + std::to_string(record.page) + "</span>";
  html += "</h2>\n<p class=\"status " + std::string(statusClass(record.status)) + "\">";
  switch (record.status) {
    case Status::Written: html += "written"; break;
    case Status::Skipped: html += escapeHtml(readableName(record.message)); break;  // "skipped, ... exists"
    case Status::Failed: html += "failed: " + escapeHtml(readableName(record.message)); break;
    case Status::LeftOut: html += "left out: " + escapeHtml(readableName(record.message)); break;
  }
  html += "</p>\n";
  // A failed record shows no result, in line with list, which makes no URL for it, and with
  // csvFields, which leaves the field empty.
  if (!record.output.empty() && record.status != Status::Failed) {
    const std::string shown = escapeHtml(readableName(record.output));
    html += "<p class=\"result\">";
    html += files.resultUrl.empty() ? shown : "<a href=\"" + escapeHtml(files.resultUrl) + "\">" + shown + "</a>";
    html += "</p>\n";
  }
  if (figures) {
    html += "<dl class=\"figures\"><dt>size</dt><dd class=\"size\">" + sizeText(figures->width, figures->height) +
            "</dd><dt>resolution</dt><dd class=\"resolution\">" + resolutionText(figures->resolution) +
            "</dd><dt>ink</dt><dd class=\"ink\">" + perCent(figures->inkShare, 2) + " %</dd>";
    // Told only with a source picture; figures measured from a result's file know of no region.
    if (!figures->source.empty()) html += "<dt>region</dt><dd class=\"region\">" + perCent(figures->regionShare) + " %</dd>";
    html += "</dl>\n";
    if (figures->cells) {
      html += "<div class=\"levels\">";
      if (!files.levels.empty()) {
        // The picture has one pixel for each cell, so 8 cells a side make 8 x 8 pixels, and the
        // style sheet enlarges it without smoothing.
        html += "<img src=\"" + escapeHtml(files.levels) + "\" width=\"" + std::to_string(figures->cells->n) +
                "\" height=\"" + std::to_string(figures->cells->n) + "\" alt=\"the cells' levels\">";
      }
      html += "<span>" + levelsText(*figures->cells) + "</span></div>\n";
    }
  }
  if (!judged.notes.empty()) {
    html += "<ul class=\"warnings\">";
    for (std::size_t w = 0; w < judged.notes.size(); ++w) {
      html += "<li data-warning=\"" + std::string(warningId(judged.warnings[w])) + "\">" +
              escapeHtml(readableName(judged.notes[w])) + "</li>";
    }
    html += "</ul>\n";
  }
  return html + "</article>\n";
}

// Embedded in the page, so that it needs no style file beside it. The class names must match those
// that card, statusClass and renderHtml write.
constexpr char style[] = R"(
body { font: 14px/1.35 sans-serif; margin: 0; background: #eceae6; color: #222; }
header { padding: 12px 16px; background: #fff; border-bottom: 1px solid #ccc; position: sticky; top: 0; z-index: 1; }
h1 { font-size: 18px; margin: 0 0 4px; }
header p { margin: 4px 0; }
button { font: inherit; margin: 2px 4px 2px 0; padding: 2px 8px; border: 1px solid #999; border-radius: 12px; background: #f6f6f6; cursor: pointer; }
button[aria-pressed="true"] { background: #234; color: #fff; border-color: #234; }
button:disabled { color: #999; cursor: default; }
main { display: flex; flex-wrap: wrap; gap: 12px; padding: 12px; }
.card { width: 516px; background: #fff; border: 1px solid #ccc; border-left: 6px solid #8a8; padding: 8px 10px; box-sizing: border-box; }
.card.warned { border-left-color: #c33; }
.card[hidden] { display: none; }
.pictures { display: flex; gap: 8px; align-items: flex-start; }
figure { margin: 0; }
figure img { display: block; max-width: 236px; height: auto; border: 1px solid #bbb; background: #fff; }
.none { width: 236px; height: 120px; display: flex; align-items: center; justify-content: center; color: #777; border: 1px dashed #bbb; }
h2 { font-size: 15px; margin: 6px 0 2px; overflow-wrap: anywhere; }
.page { font-weight: normal; color: #555; }
p.status, p.result { margin: 2px 0; overflow-wrap: anywhere; }
.status.failed, .status.left-out { color: #b00; }
.status.skipped { color: #555; }
dl.figures { display: grid; grid-template-columns: auto 1fr; gap: 0 10px; margin: 4px 0; }
dt { color: #666; }
dd { margin: 0; }
.levels { display: flex; gap: 8px; align-items: center; margin: 4px 0; }
.levels img { width: 72px; height: 72px; image-rendering: pixelated; border: 1px solid #bbb; }
ul.warnings { margin: 4px 0 0; padding-left: 18px; color: #b00; }
)";

// Filters hide cards and the sorts move them within the page, so nothing is loaded again. A filter
// matches whole ids, and an empty one shows every card. Sorting by name compares digits as
// numbers, so p2 comes before p10, and pages of one name go by page number. The text must not
// contain a closing script tag, which would end the element early.
constexpr char script[] = R"(
"use strict";
(function () {
  const main = document.getElementById("cards");
  const cards = Array.from(main.children);
  const shown = document.getElementById("shown");
  function press(group, pressed) {
    for (const button of document.querySelectorAll(group + " button")) {
      button.setAttribute("aria-pressed", String(button === pressed));
    }
  }
  for (const button of document.querySelectorAll(".filters button")) {
    button.addEventListener("click", function () {
      const id = button.dataset.filter;
      let count = 0;
      for (const card of cards) {
        const hit = id === "" || card.dataset.warnings.split(" ").includes(id);
        card.hidden = !hit;
        if (hit) count += 1;
      }
      shown.textContent = count + " shown";
      press(".filters", button);
    });
  }
  const byName = function (a, b) {
    return a.dataset.name.localeCompare(b.dataset.name, undefined, {numeric: true}) ||
        Number(a.dataset.page) - Number(b.dataset.page);
  };
  const byRank = function (a, b) { return Number(a.dataset.rank) - Number(b.dataset.rank); };
  for (const button of document.querySelectorAll(".sort button")) {
    button.addEventListener("click", function () {
      const sorted = cards.slice().sort(button.dataset.sort === "name" ? byName : byRank);
      for (const card of sorted) main.appendChild(card);
      press(".sort", button);
    });
  }
})();
)";

}  // namespace

// records, files and judgement.pages run in parallel, index i being the same page in all three;
// worstFirst gives the order of the cards.
std::string renderHtml(const std::vector<PageRecord>& records, const std::vector<RecordFiles>& files,
                       const Judgement& judgement, const Header& header) {
  // Indexed by the value of Status, so the enumeration must run from 0 in the order written,
  // skipped, failed, left out: the totals below read the counts by number.
  std::size_t counts[4] = {};
  for (const PageRecord& record : records) ++counts[static_cast<int>(record.status)];
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<link rel=\"icon\" href=\"data:,\">\n<title>morvask55-batch report</title>\n<style>" +
      std::string(style) + "</style>\n</head>\n<body>\n<header>\n<h1>morvask55-batch report</h1>\n";
  html += "<p class=\"run\">" + escapeHtml(readableName(header.title)) + "</p>\n<p class=\"state\">";
  // A part's run tells of its own pages.
  std::size_t pages = 0;
  // pagesExpected covers this run's pages alone, so records of other parts and left-out files must
  // not be counted against it.
  for (const PageRecord& record : records)
    pages += record.part == header.part && record.status != Status::LeftOut ? 1 : 0;
  switch (header.state) {
    case RunState::Running:
      html += "in progress: " + std::to_string(pages) + " of " + std::to_string(header.pagesExpected) +
              " pages so far, at " + escapeHtml(header.writtenAt) + " (a run stopped now leaves this report)";
      break;
    case RunState::Finished: html += "finished at " + escapeHtml(header.writtenAt); break;
    case RunState::Interrupted:
      html += "interrupted at " + escapeHtml(header.writtenAt) + ": " + std::to_string(pages) + " of " +
              std::to_string(header.pagesExpected) + " pages done";
      break;
  }
  html += ". Written " + std::to_string(counts[0]) + ", skipped " + std::to_string(counts[1]) + ", failed " +
          std::to_string(counts[2]) + ", left out " + std::to_string(counts[3]);
  if (judgement.medianInk) html += "; the book's ink share (median): " + perCent(*judgement.medianInk) + " %";
  html += ".</p>\n";
  if (header.parts > 0) {
    // Whose pages this shows: a part not there yet is one whose run has not
    // begun, or one of another run's folder.
    const auto list = [](const std::vector<int>& parts) {
      std::string text;
      for (const int part : parts) text += (text.empty() ? "" : ", ") + std::to_string(part);
      return text;
    };
    std::vector<int> present;
    // What allParts did not put into partsMissing has been read: with 3 parts and 2 missing, the
    // present ones are 1 and 3.
    for (int part = 1; part <= header.parts; ++part) {
      if (std::find(header.partsMissing.begin(), header.partsMissing.end(), part) == header.partsMissing.end())
        present.push_back(part);
    }
    html += "<p class=\"parts\">Shard " + std::to_string(header.part) + " of " + std::to_string(header.parts) +
            " wrote this page. Parts present: " + (present.empty() ? "none" : list(present)) + " of " +
            std::to_string(header.parts) + "; " +
            (header.partsMissing.empty() ? "none missing" : "missing: " + list(header.partsMissing)) + ".</p>\n";
  }
  html += "<nav class=\"filters\">Show: <button type=\"button\" data-filter=\"\" aria-pressed=\"true\">all (" +
          std::to_string(records.size()) + ")</button>";
  for (const Warning warning : allWarnings) {
    // Counts pages, not findings; at 0 the button is disabled.
    std::size_t count = 0;
    for (const Judged& page : judgement.pages)
      count += std::count(page.warnings.begin(), page.warnings.end(), warning) > 0 ? 1 : 0;
    html += "<button type=\"button\" data-filter=\"" + std::string(warningId(warning)) + "\" aria-pressed=\"false\"" +
            (count == 0 ? " disabled" : "") + ">" + warningLabel(warning) + " (<span class=\"count\">" +
            std::to_string(count) + "</span>)</button>";
  }
  html += "</nav>\n<p class=\"sort\">Order: <button type=\"button\" data-sort=\"worst\" aria-pressed=\"true\">worst "
          "first</button><button type=\"button\" data-sort=\"name\" aria-pressed=\"false\">by name</button> "
          "<span id=\"shown\">" + std::to_string(records.size()) + " shown</span> &middot; <a href=\"pages.csv\">pages.csv</a></p>\n"
          "</header>\n<main id=\"cards\">\n";
  // The rank is written into the card, so that the script can bring this order back after a sort
  // by name.
  for (std::size_t rank = 0; rank < judgement.worstFirst.size(); ++rank) {
    const std::size_t i = judgement.worstFirst[rank];
    html += card(records[i], files[i], judgement.pages[i], rank);
  }
  return html + "</main>\n<script>" + script + "</script>\n</body>\n</html>\n";
}

namespace {

// The names stand in the order in which csvFields pushes its values, and readPartRow reads them by
// index, so a column added or moved here must change in both as well.
constexpr char csvColumns[] =
    "input,page,result,status,message,width,height,dpi_x,dpi_y,ink_per_cent,region_per_cent,cells_per_side,"
    "cells_without_text,levels,warnings";
// A part's columns beyond them.
constexpr char partColumns[] =
    ",order,ink_share,region_share,source_thumbnail,source_size,result_thumbnail,result_size,levels_thumbnail,"
    "result_url";
// The 15 common columns and the 9 of a part make 24.
constexpr std::size_t csvColumnCount = 15, partColumnCount = 24;

// The fields of a record's row of pages.csv.
std::vector<std::string> csvFields(const PageRecord& record, const Judged& judged) {
  const PageFigures* figures = record.figures ? &*record.figures : nullptr;
  // Page 0, the only page of an input, gives an empty field, and so does the result of a failed
  // page.
  std::vector<std::string> fields{record.input, record.page > 0 ? std::to_string(record.page) : "",
                                  record.status == Status::Failed ? "" : record.output, statusClass(record.status),
                                  record.message};
  if (figures) {
    fields.push_back(std::to_string(figures->width));
    fields.push_back(std::to_string(figures->height));
    // Written as dots per inch whatever unit the source used; both fields stay empty without a
    // resolution.
    const auto dpi = [&](double value) {
      return figures->resolution ? fixed(dotsPerInch(value, figures->resolution->unit), 2) : "";
    };
    fields.push_back(dpi(figures->resolution ? figures->resolution->x : 0));
    fields.push_back(dpi(figures->resolution ? figures->resolution->y : 0));
    fields.push_back(perCent(figures->inkShare, 2));
    fields.push_back(figures->source.empty() ? "" : perCent(figures->regionShare, 2));
  } else {
    // One empty field for each column from width to region_per_cent, so that the later columns
    // keep their places.
    fields.insert(fields.end(), 6, "");
  }
  const CellLevels* cells = figures && figures->cells ? &*figures->cells : nullptr;
  fields.push_back(cells ? std::to_string(cells->n) : "");
  fields.push_back(cells && cells->withoutText ? std::to_string(*cells->withoutText) : "");
  std::string levels;
  if (cells) {
    // All levels share one field, blank apart; readPartRow splits it there again.
    for (const std::int32_t level : cells->levels) appendWord(levels, std::to_string(level));
  }
  fields.push_back(levels);
  std::string warnings;
  for (const Warning warning : judged.warnings) appendWord(warnings, warningId(warning));
  fields.push_back(warnings);
  return fields;
}

// Rows end in CR LF, as RFC 4180 has them.
void appendRow(std::string& csv, const std::vector<std::string>& fields) {
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (f > 0) csv += ',';
    csv += csvField(fields[f]);
  }
  csv += "\r\n";
}

// The shortest text that reads back as the same double.
std::string exact(double value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

// A thumbnail of 236 by 300 gives 236x300, which readSize takes apart again.
std::string sizeField(const Thumbnail& thumbnail) {
  return thumbnail.empty() ? "" : std::to_string(thumbnail.width) + "x" + std::to_string(thumbnail.height);
}

// True only when the whole text is one number that fits the type: "12" is read, while "12x", " 12"
// and an empty text are refused. from_chars knows no locale, so it matches what to_chars wrote.
template <typename Number>
bool readNumber(const std::string& text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// An empty field is valid and leaves the thumbnail as it is. Otherwise both sides must be numbers
// above 0: 236x300 is taken, 0x5 is refused.
bool readSize(const std::string& text, Thumbnail& thumbnail) {
  if (text.empty()) return true;
  const std::size_t x = text.find('x');
  return x != std::string::npos && readNumber(text.substr(0, x), thumbnail.width) &&
         readNumber(text.substr(x + 1), thumbnail.height) && thumbnail.width > 0 && thumbnail.height > 0;
}

// The record of a part's row; none when a field is not what renderPartCsv writes.
std::optional<std::pair<PageRecord, RecordFiles>> readPartRow(const std::vector<std::string>& row, int part) {
  // The indices below are places in csvColumns (0 to 14) and then in partColumns (15 to 23); with
  // the count checked first, none of them goes past the row's end.
  if (row.size() != partColumnCount) return std::nullopt;
  PageRecord record;
  record.part = part;
  record.input = row[0];
  if (!row[1].empty() && !readNumber(row[1], record.page)) return std::nullopt;
  record.output = row[2];
  const Status statuses[] = {Status::Written, Status::Skipped, Status::Failed, Status::LeftOut};
  const auto status = std::find_if(std::begin(statuses), std::end(statuses),
                                   [&](Status s) { return row[3] == statusClass(s); });
  if (status == std::end(statuses)) return std::nullopt;
  record.status = *status;
  record.message = row[4];
  if (!readNumber(row[15], record.order)) return std::nullopt;
  // Fields 18, 20 and 22 name the source, result and levels pictures, and 23 is the result's URL.
  RecordFiles files{row[18], row[20], row[22], row[23]};
  // csvFields leaves the width empty just for a record without figures, so an empty one here means
  // there were none.
  if (!row[5].empty()) {
    PageFigures figures;
    // Ink and region come from the exact columns 16 and 17, not from the rounded per cents in 9
    // and 10.
    if (!readNumber(row[5], figures.width) || !readNumber(row[6], figures.height) ||
        !readNumber(row[16], figures.inkShare) || !readNumber(row[17], figures.regionShare) ||
        !readSize(row[19], figures.source) || !readSize(row[21], figures.result))
      return std::nullopt;
    if (!row[7].empty()) {
      codecs::Resolution resolution;
      if (!readNumber(row[7], resolution.x) || !readNumber(row[8], resolution.y)) return std::nullopt;
      figures.resolution = resolution;
    }
    if (!row[11].empty()) {
      CellLevels cells;
      if (!readNumber(row[11], cells.n)) return std::nullopt;
      if (!row[12].empty()) {
        int without = 0;
        if (!readNumber(row[12], without)) return std::nullopt;
        cells.withoutText = without;
      }
      // For "90 120" the blank is at 2 and then taken as 6, the end, so start goes to 3 and to 7
      // and the loop ends. Two blanks in a row give an empty text, which readNumber refuses.
      for (std::size_t start = 0; start < row[13].size();) {
        const std::size_t blank = std::min(row[13].find(' ', start), row[13].size());
        std::int32_t level = 0;
        if (!readNumber(row[13].substr(start, blank - start), level)) return std::nullopt;
        cells.levels.push_back(level);
        start = blank + 1;
      }
      figures.cells = std::move(cells);
    }
    record.figures = std::move(figures);
  }
  return std::pair(std::move(record), std::move(files));
}

}  // namespace

std::string renderCsv(const std::vector<PageRecord>& records, const Judgement& judgement) {
  std::string csv = std::string(csvColumns) + "\r\n";
  for (std::size_t i = 0; i < records.size(); ++i) appendRow(csv, csvFields(records[i], judgement.pages[i]));
  return csv;
}

// The warnings written here are judged among this part's pages alone; readPartRow leaves them
// unread, and allParts' records are judged again together.
std::string renderPartCsv(const Listed& listed, const Judgement& judgement) {
  std::string csv = std::string(csvColumns) + partColumns + "\r\n";
  for (std::size_t i = 0; i < listed.records.size(); ++i) {
    const PageRecord& record = listed.records[i];
    const RecordFiles& files = listed.files[i];
    std::vector<std::string> fields = csvFields(record, judgement.pages[i]);
    const PageFigures* figures = record.figures ? &*record.figures : nullptr;
    fields.push_back(std::to_string(record.order));
    // The rounded per cents could shift the median and the limits when the parts are judged
    // together; these texts read back as the same doubles.
    fields.push_back(figures ? exact(figures->inkShare) : "");
    fields.push_back(figures ? exact(figures->regionShare) : "");
    fields.push_back(files.sourceThumbnail);
    fields.push_back(figures ? sizeField(figures->source) : "");
    fields.push_back(files.resultThumbnail);
    fields.push_back(figures ? sizeField(figures->result) : "");
    fields.push_back(files.levels);
    fields.push_back(files.resultUrl);
    appendRow(csv, fields);
  }
  return csv;
}

// All or nothing: a single row that cannot be read makes the whole part count as missing in
// allParts, rather than giving a book with silent gaps.
std::optional<Listed> readPartCsv(std::string_view text, int part) {
  const std::optional<std::vector<std::vector<std::string>>> rows = parseCsv(text);
  if (!rows || rows->empty()) return std::nullopt;
  std::string columns;
  // The names are joined again and compared as one text, so that a part with other columns is
  // refused before its rows are read by index.
  for (const std::string& name : rows->front()) columns += (columns.empty() ? "" : ",") + name;
  if (columns != std::string(csvColumns) + partColumns) return std::nullopt;
  Listed listed;
  for (std::size_t r = 1; r < rows->size(); ++r) {
    std::optional<std::pair<PageRecord, RecordFiles>> read = readPartRow((*rows)[r], part);
    if (!read) return std::nullopt;
    listed.records.push_back(std::move(read->first));
    listed.files.push_back(std::move(read->second));
  }
  return listed;
}

// Part 2 of 5 is pages-2-of-5.csv. The runs of a shared book find each other's parts by this name
// alone, and parts of a book shared out in another number do not mix with them.
std::string partCsvName(int part, int parts) {
  return "pages-" + std::to_string(part) + "-of-" + std::to_string(parts) + ".csv";
}

namespace {

// errno must still hold the reason, so a caller that does anything in between has to keep and
// restore it.
[[noreturn]] void failWith(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The mask can only be read by setting it, so it is put back at once, and the result is kept for
// later calls. With a mask of 022 the mode is 0644; replaceFile needs it because mkostemp makes
// files that only their owner can read.
mode_t fileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// Waits until the file's bytes are on the disk; true too for a file that
// cannot be synced, which has nothing to wait for.
bool synced(int fd) { return fdatasync(fd) == 0 || errno == EINVAL; }

// The bytes as `path`, written under a temporary name in the same folder,
// synced and renamed over it, so that the name holds a whole file at every
// moment, even when the program is killed or the power fails (once the
// folder is synced); a link at the name is replaced, never followed.
void replaceFile(const std::string& path, const std::string_view bytes) {
  // rename works only within one file system, hence the same folder. Without a slash rfind gives
  // npos, and npos + 1 wraps to 0, so the temporary name has no folder in front and is made in the
  // current one, as `path` itself is.
  const std::size_t slash = path.rfind('/');
  std::string temporary = path.substr(0, slash + 1) + ".morvask55-report-XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) failWith(path);
  // The chain stops at the first step that fails, so nothing is synced or renamed after a short
  // write.
  bool ok = fchmod(fd, fileMode()) == 0 && codecs::writeAll(fd, bytes.data(), bytes.size()) && synced(fd);
  const int savedErrno = errno;
  // Closed whatever happened before; a failure of close counts too, as a late write error can show
  // up there.
  ok = (close(fd) == 0) && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) == 0) return;
  if (errno == 0) errno = savedErrno;
  // unlink may change errno, which failWith turns into the message.
  const int error = errno;
  unlink(temporary.c_str());
  errno = error;
  failWith(path);
}

// A new file at `path` with the bytes, synced, whatever was at the name
// removed first (a link included, never followed). For the thumbnails, which
// no written page names before they are whole.
void writeNewFile(const std::string& path, const std::string_view bytes) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) failWith(path);
  // O_EXCL makes the open fail if something has taken the name since the unlink, instead of
  // writing into it.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) failWith(path);
  const bool ok = codecs::writeAll(fd, bytes.data(), bytes.size()) && synced(fd);
  // Kept before close, which may set errno anew.
  const int error = errno;
  if (close(fd) != 0 || !ok) {
    if (ok) failWith(path);
    unlink(path.c_str());
    errno = error;
    failWith(path);
  }
}

std::string localTime() {
  const std::time_t now = std::time(nullptr);
  // localtime_r fills this thread's own structure, where localtime would use one shared by all
  // threads.
  std::tm parts{};
  localtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// The real path of the folder holding `path`, and its last part; none when
// the folder cannot be resolved.
std::optional<std::string> realPathOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "a.png" resolves ".", "/a.png" resolves "/" and "x/a.png" resolves "x". Only the folder is
  // resolved: a result that is itself a link keeps its own name.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  char* real = realpath(folder.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string resolved = real;
  std::free(real);
  // A folder of "/" is dropped before the slash is added, so that "/a.png" does not become
  // "//a.png".
  return (resolved == "/" ? "" : resolved) + "/" + path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// A part's thumbnails have a folder of their own, so that the runs of the
// parts never write the same name.
std::string thumbnailFolder(const Header& header) {
  // parts is 0 for a book that is not shared out.
  if (header.parts == 0) return "thumbnails";
  return "thumbnails-" + std::to_string(header.part) + "-of-" + std::to_string(header.parts);
}

// The file's bytes; none when it cannot be read.
std::optional<std::string> readWhole(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Closed at the end of the file and on failure alike. Bytes read before a failure are thrown
      // away, so the caller never takes a cut-off text for a whole one.
      close(fd);
      if (got < 0) return std::nullopt;
      return bytes;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

// Does its setup on the caller's thread, so that a folder that cannot be written shows as an
// exception here, before a page is done. It also leaves a first report without pages in the
// folder.
BookReport::BookReport(std::string folder, Header header,
                       std::optional<std::pair<std::int32_t, std::int32_t>> settingsSize)
    : folder_(std::move(folder)), header_(std::move(header)), settingsSize_(settingsSize) {
  // The links to the results are built relative to the real folder; steps upward counted from a
  // folder reached through a link could lead elsewhere.
  char* real = realpath(folder_.c_str(), nullptr);
  if (!real) failWith(folder_);
  realFolder_ = real;
  std::free(real);
  const std::string thumbnails = folder_ + "/" + thumbnailFolder(header_);
  // A folder left by an earlier run is used again.
  if (!codecs::makeFolderDurably(thumbnails) && errno != EEXIST) failWith(thumbnails);
  struct stat status {};
  // lstat does not follow links, so a link at this name is refused even when it leads to a folder.
  if (lstat(thumbnails.c_str(), &status) != 0) failWith(thumbnails);
  if (!S_ISDIR(status.st_mode)) throw std::runtime_error(thumbnails + ": not a folder");
  {
    const std::lock_guard lock(mutex_);
    // Called directly and not through writeKeepingError, so that the first failure is thrown to
    // the caller.
    writeReport();
  }
  // Started last, when all it uses is set up; a constructor that throws earlier leaves no thread
  // to be joined.
  writer_ = std::thread([this] { writeQueued(); });
}

BookReport::~BookReport() {
  // After finish the thread is joined already. Without it the queue is still drained below, since
  // writeQueued leaves only when it is empty, but no closing state is written.
  if (!writer_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  writer_.join();
}

void BookReport::add(PageRecord record) {
  std::unique_lock lock(mutex_);
  // Memory stays bounded: a page waits while the writer is far behind.
  taken_.wait(lock, [&] { return stopping_ || queue_.size() < maxQueued; });
  // Once finish or the destructor has begun, a record is dropped without an error, so every record
  // must be added before finish is called.
  if (stopping_) return;
  queue_.push_back(std::move(record));
  queued_.notify_one();
}

void BookReport::writeQueued() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // The condition is tested before waiting, so a record or a stop announced while the thread was
    // busy in list is not missed.
    queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, with every record listed
    PageRecord record = std::move(queue_.front());
    queue_.pop_front();
    taken_.notify_all();
    // list locks mutex_ itself, so it must be free here. The thumbnails are encoded and written
    // meanwhile without keeping add from queueing.
    lock.unlock();
    list(std::move(record));
    lock.lock();
  }
}

// Runs on the writer thread alone. folder_ and the header's part and parts are read here without
// the lock, which works because they do not change after the constructor.
void BookReport::list(PageRecord record) {
  RecordFiles files;
  std::optional<std::string> error;
  if (record.figures) {
    // The thumbnails first, so that a listed page's files are all there;
    // their pixels are not kept.
    const std::string stem = thumbnailFolder(header_) + "/p" + std::to_string(record.order) + "-" +
                             std::to_string(record.page);
    // A thumbnail that cannot be written does not cost the record: its name stays empty, the card
    // goes without that picture, and the first such error is kept for finish to return.
    const auto save = [&](const std::string& name, Thumbnail& thumbnail) -> std::string {
      if (thumbnail.empty()) return {};
      try {
        const std::vector<unsigned char> png = codecs::writeGreyPng(thumbnail.grey, thumbnail.width, thumbnail.height);
        writeNewFile(folder_ + "/" + name, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
        // Only the pixels go; width and height stay, as the page and the part's CSV still give
        // them.
        thumbnail.grey = {};
        return name;
      } catch (const std::exception& failure) {
        if (!error) error = failure.what();
        return {};
      }
    };
    PageFigures& figures = *record.figures;
    files.sourceThumbnail = save(stem + "-source.png", figures.source);
    files.resultThumbnail = save(stem + "-result.png", figures.result);
    // The picture needs exactly n * n levels, 64 for n = 8. With another number it is left out,
    // while the levels themselves still go into the CSV.
    if (figures.cells && figures.cells->n > 0 &&
        figures.cells->levels.size() == static_cast<std::size_t>(figures.cells->n) * static_cast<std::size_t>(figures.cells->n)) {
      Thumbnail levels{figures.cells->n, figures.cells->n, {}};
      // A level of -5 is drawn as 0 and one of 300 as 255; the CSV keeps the values as they were.
      for (const std::int32_t level : figures.cells->levels)
        levels.grey.push_back(static_cast<std::uint8_t>(std::clamp(level, 0, 255)));
      files.levels = save(stem + "-levels.png", levels);
    }
  }
  if (!record.output.empty() && record.status != Status::Failed) {
    // Both sides are real paths, so the relative way between them holds. If the result's folder
    // cannot be resolved, the URL stays empty and the page shows the name without a link.
    if (const std::optional<std::string> real = realPathOf(record.output)) files.resultUrl = relativeUrl(realFolder_, *real);
  }
  record.part = header_.part;
  const std::lock_guard lock(mutex_);
  if (error && !error_) error_ = error;
  // Makes the next writeReport sync the thumbnail folder before it writes a page that names these
  // files.
  if (!files.sourceThumbnail.empty() || !files.resultThumbnail.empty() || !files.levels.empty())
    thumbnailsUnsynced_ = true;
  // Kept in the run's order.
  std::vector<PageRecord>& records = listed_.records;
  // Pictures done at the same time can end in any order, so a record of order 2 may arrive after
  // one of order 3 and is put before it.
  const auto place = std::upper_bound(records.begin(), records.end(), record, [](const PageRecord& a, const PageRecord& b) {
    return std::pair(a.order, a.page) < std::pair(b.order, b.page);
  });
  // files gets its element first, at the same index, because inserting into records invalidates
  // `place`. The two vectors must stay in step, as the renderers pair them by index.
  listed_.files.insert(listed_.files.begin() + (place - records.begin()), std::move(files));
  records.insert(place, std::move(record));
  // Each rewrite renders every record, so it is not done for each page. Those listed within the
  // interval show with the next rewrite, at the latest with the one in finish.
  if (std::chrono::steady_clock::now() - lastWrite_ >= rewriteInterval) writeKeepingError();
}

// Takes no more records, lets the writer list those still queued, then writes the report a last
// time with `state`. Returns the first error met since the writer started, if there was one; once
// closed, a further call writes nothing and returns the same.
std::optional<std::string> BookReport::finish(RunState state) {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return error_;
    stopping_ = true;
  }
  queued_.notify_all();
  // Callers of add that wait for room must wake too; they see stopping_ and return without
  // queueing.
  taken_.notify_all();
  // The lock is not held here, since the writer needs it to list what is left; holding it would
  // block both threads for good.
  if (writer_.joinable()) writer_.join();
  const std::lock_guard lock(mutex_);
  header_.state = state;
  writeKeepingError();
  closed_ = true;
  return error_;
}

// Needs mutex_ held. A failed rewrite does not stop the run: the first error is kept and the next
// rewrite is tried all the same.
void BookReport::writeKeepingError() {
  try {
    writeReport();
  } catch (const std::exception& failure) {
    if (!error_) error_ = failure.what();
  }
}

// Needs mutex_ held, except that nothing else may touch the list and header while they are
// rendered; the syncs before and after fix the order in which names reach the disk.
void BookReport::writeReport() {
  // Set before the work, so that a rewrite that fails is not tried again for each record but only
  // after the interval.
  lastWrite_ = std::chrono::steady_clock::now();
  header_.writtenAt = localTime();
  // The thumbnails' names on the disk before a page that shows them, and the
  // page's and CSV's after their renaming.
  // A folder that cannot be synced keeps its names all the same, as the
  // results' does.
  if (thumbnailsUnsynced_) codecs::syncFolderEntries(folder_ + "/" + thumbnailFolder(header_));
  thumbnailsUnsynced_ = false;
  writePageAndCsv();
  codecs::syncFolderEntries(folder_);
}

void BookReport::writePageAndCsv() {
  // A book that is not shared out has all its pages in listed_, so no part is written or read.
  if (header_.parts == 0) {
    const Judgement judgement = judge(listed_.records, settingsSize_);
    // The CSV first: the page links to it.
    replaceFile(folder_ + "/pages.csv", renderCsv(listed_.records, judgement));
    replaceFile(folder_ + "/index.html", renderHtml(listed_.records, listed_.files, judgement, header_));
    return;
  }
  // The part first, whole, so that a run of another part that writes the
  // page now shows it; then the page and CSV of every part there.
  replaceFile(folder_ + "/" + partCsvName(header_.part, header_.parts),
              renderPartCsv(listed_, judge(listed_.records, settingsSize_)));
  // Another part's run may replace its part between the reading and the
  // renaming of the page: then the page is written again, so that the page
  // renamed last holds every part as it was last written.
  for (int attempt = 0; attempt < maxPartReadings; ++attempt) {
    // Taken before the parts are read, so that one replaced during the reading shows as a
    // difference afterwards.
    const std::vector<FileIdentity> before = partIdentities();
    const Listed all = allParts();
    // Judged over all parts together, so that the median and the neighbouring pages are those of
    // the whole book.
    const Judgement judgement = judge(all.records, settingsSize_);
    replaceFile(folder_ + "/pages.csv", renderCsv(all.records, judgement));
    replaceFile(folder_ + "/index.html", renderHtml(all.records, all.files, judgement, header_));
    // replaceFile renames a new file into place, so a part written again normally has another
    // inode. If the parts keep changing, the page of the last attempt stays, and a later rewrite
    // by one of the runs takes in the rest.
    if (partIdentities() == before) return;
  }
}

std::vector<BookReport::FileIdentity> BookReport::partIdentities() const {
  std::vector<FileIdentity> identities;
  for (int part = 1; part <= header_.parts; ++part) {
    struct stat status {};
    const std::string path = folder_ + "/" + partCsvName(part, header_.parts);
    // A part that is not there gets an empty identity, so its first appearance counts as a change
    // too.
    identities.push_back(lstat(path.c_str(), &status) == 0 ? FileIdentity{status.st_dev, status.st_ino} : FileIdentity{});
  }
  return identities;
}

// Reads every part from its file, this run's own included, and merges them into the book's order.
// Also sets header_.partsMissing, which renderHtml shows, so it must run before the page is
// rendered.
Listed BookReport::allParts() {
  Listed read;
  header_.partsMissing.clear();
  for (int part = 1; part <= header_.parts; ++part) {
    const std::optional<std::string> text = readWhole(folder_ + "/" + partCsvName(part, header_.parts));
    std::optional<Listed> listed = text ? readPartCsv(*text, part) : std::nullopt;
    // A file that is absent, unreadable or not in the expected form leaves its part missing, and
    // the page is made from the others.
    if (!listed) {
      header_.partsMissing.push_back(part);
      continue;
    }
    std::move(listed->records.begin(), listed->records.end(), std::back_inserter(read.records));
    std::move(listed->files.begin(), listed->files.end(), std::back_inserter(read.files));
  }
  // The book's order: a shard takes every parts-th input from the part-th,
  // so the inputs of a place in the parts come one part after the other.
  std::vector<std::size_t> order(read.records.size());
  // Indices are sorted instead of the records, so that records and files can be moved by one and
  // the same order.
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Each run counts its orders for itself. With inputs A, B, C, D in 2 parts, part 1 holds A and C
  // and part 2 holds B and D; sorting by order, then part, gives A, B, C, D again.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const PageRecord &x = read.records[a], &y = read.records[b];
    return std::tuple(x.order, x.part, x.page) < std::tuple(y.order, y.part, y.page);
  });
  Listed sorted;
  for (const std::size_t i : order) {
    sorted.records.push_back(std::move(read.records[i]));
    sorted.files.push_back(std::move(read.files[i]));
  }
  return sorted;
}

}  // namespace report
