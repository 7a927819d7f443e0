// The report's parts without the program: names in HTML, CSV and links, the
// figures of small pictures worked out by hand, and the warnings' rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batch/report/book_report.h"
#include "batch/report/page_figures.h"
#include "batch/report/text_forms.h"

namespace report {
namespace {

using foundation::ConstSurface;
using foundation::PixelWord;

// A pixel word has its red in the low byte; the later thumbnail test reads 200 from 0xFF0000C8.
// This grey has 0x80 in all three colours, so its red alone gives 0x80 as well.
constexpr PixelWord black = 0xFF000000u;
constexpr PixelWord white = 0xFFFFFFFFu;
constexpr PixelWord grey = 0xFF808080u;

// Each row holds a raw name and its three written forms. The HTML form is made from the readable
// form, so bytes that are not UTF-8 show as \xE9 there, while csvField takes the raw name and has
// to keep those bytes for the reader to give back.
TEST(ReportText, NamesInEachForm) {
  struct Case {
    std::string name, readable, html, csv;
  };
  const Case cases[] = {
      {"page 1.png", "page 1.png", "page 1.png", "page 1.png"},
      {"a \"b\" <c> & 'd'.png", "a \"b\" <c> & 'd'.png", "a &quot;b&quot; &lt;c&gt; &amp; &#39;d&#39;.png",
       "\"a \"\"b\"\" <c> & 'd'.png\""},
      {"p, 2.png", "p, 2.png", "p, 2.png", "\"p, 2.png\""},
      {"скан é.png", "скан é.png", "скан é.png", "скан é.png"},
      {"caf\xe9.png", "caf\\xE9.png", "caf\\xE9.png", "caf\xe9.png"},  // not UTF-8: the CSV keeps the bytes
      {"two\nlines.png", "two\\nlines.png", "two\\nlines.png", "\"two\nlines.png\""},
      {" blank first.png", " blank first.png", " blank first.png", "\" blank first.png\""},
      {"\xed\xa0\x80.png", "\\xED\\xA0\\x80.png", "\\xED\\xA0\\x80.png", "\xed\xa0\x80.png"},  // a surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readableName(c.name), c.readable);
    EXPECT_EQ(escapeHtml(readableName(c.name)), c.html);
    EXPECT_EQ(csvField(c.name), c.csv);
    // The reader gives the bytes back, as the last field and in the middle.
    const auto rows = parseCsv(c.csv + "," + c.csv + "\r\n" + c.csv);
    // The rows are dereferenced below, so a refusal has to end the test here.
    ASSERT_TRUE(rows);
    // Two rows are expected although the second has no line end: the end of the text closes a row
    // too.
    EXPECT_EQ(*rows, (std::vector<std::vector<std::string>>{{c.name, c.name}, {c.name}}));
  }
}

TEST(ReportText, CsvThatIsNotRfc4180IsRefused) {
  // In order: a quote left open, a quote inside an unquoted field, text after a closing quote, a
  // carriage return without a line feed, and a doubled quote that stands for a quote character and
  // so leaves its field open to the end.
  for (const std::string text : {"\"open", "a\"b,c\r\n", "\"a\"b\r\n", "a\rb\r\n", "\"a\"\"\r\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseCsv(text));
  }
  // A bare line feed ends a row as well as a CR LF pair does. An empty field and a quoted empty
  // one both read as "", and the line end after b starts no third row.
  EXPECT_EQ(parseCsv("a,,\"\"\nb\r\n"), (std::vector<std::vector<std::string>>{{"a", "", ""}, {"b"}}));
}

// The first path is a folder, the second a file. Leading folders in common are dropped, each
// folder left over in the first becomes "..", and the rest is percent-encoded. From /book/report
// to /book/done/p 1.tif, /book is shared, report gives one "..", and the blank becomes %20.
TEST(ReportText, RelativeUrls) {
  struct Case {
    const char* from;
    const char* to;
    const char* url;
  };
  // An unescaped # or ? would end the path in a link, and a bare % would start an escape, so all
  // three are encoded. A letter outside ASCII is encoded byte by byte from its UTF-8 form, as é
  // shows with %C3%A9.
  const Case cases[] = {
      {"/book/report", "/book/done/p 1.tif", "../done/p%201.tif"},
      {"/book/report", "/book/report/x.tif", "x.tif"},
      {"/a/b/c", "/x/y.tif", "../../../x/y.tif"},
      {"/book", "/book/done/a:b#c?%.tif", "done/a%3Ab%23c%3F%25.tif"},
      {"/book", "/book/é.tif", "%C3%A9.tif"},
      {"/", "/done/p.tif", "done/p.tif"},
  };
  for (const Case& c : cases) EXPECT_EQ(relativeUrl(c.from, c.to), c.url) << c.from << " -> " << c.to;
}

// The picks are the middles of equal stretches: 3 out of 10 gives 10/6, 30/6 and 50/6, rounded
// down to 1, 5 and 8. Asking for more than there are gives every index once, and nothing to pick
// from gives an empty list.
TEST(ReportText, SamplesSpreadEvenly) {
  EXPECT_EQ(evenlySpread(10, 3), (std::vector<std::size_t>{1, 5, 8}));
  EXPECT_EQ(evenlySpread(7, 1), (std::vector<std::size_t>{3}));
  EXPECT_EQ(evenlySpread(4, 4), (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(evenlySpread(3, 9), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_TRUE(evenlySpread(0, 2).empty());
}

// Wraps the vector as rows that follow one another without a gap. The surface is given the
// vector's own storage, so the vector has to outlive it. The height is a whole division: the width
// must not be 0, and the pixel count should be a multiple of it.
ConstSurface surface(const std::vector<PixelWord>& pixels, int width) {
  return {pixels.data(), width, static_cast<std::int32_t>(pixels.size()) / width, width};
}

TEST(ReportFigures, InkShareOfASmallPictureByTheInkRule) {
  // A picture no larger than a thumbnail is read whole: its share is exact.
  // Black is ink, white paper, any other colour the object colour's.
  const std::vector<PixelWord> pixels{black, white, grey, white,  //
                                      black, black, white, grey};
  // With 255 the two greys count as paper, which leaves the three blacks of eight pixels.
  const ResultMeasure whiteObjects = measureResult(surface(pixels, 4), codecs::InkRule(255));
  EXPECT_DOUBLE_EQ(whiteObjects.inkShare, 3.0 / 8);
  // With 0 the same two greys count as ink: 3 + 2 = 5 of eight.
  const ResultMeasure darkObjects = measureResult(surface(pixels, 4), codecs::InkRule(0));
  EXPECT_DOUBLE_EQ(darkObjects.inkShare, 5.0 / 8);
  ASSERT_EQ(whiteObjects.thumbnail.width, 4);
  ASSERT_EQ(whiteObjects.thumbnail.height, 2);
  // The result's thumbnail shows the ink decision and not the pixel's own colour: both greys come
  // out as 255.
  EXPECT_EQ(whiteObjects.thumbnail.grey, (std::vector<std::uint8_t>{0, 255, 255, 255, 0, 0, 255, 255}));
}

TEST(ReportFigures, ThumbnailsAverageBlocksOfColumnsInTheMiddleRowOfEachBlock) {
  // 480 x 2: a thumbnail 240 x 1, each pixel two columns of the block's
  // middle row, row 1; row 0, all ink, is not in the thumbnail, but its ink
  // is in the share.
  std::vector<PixelWord> pixels(960, black);
  // Index 480 + x lies in row 1. Its even columns turn white and its odd ones stay black, so every
  // block of two columns holds one of each.
  for (int x = 0; x < 480; x += 2) pixels[static_cast<std::size_t>(480 + x)] = white;
  const ResultMeasure result = measureResult(surface(pixels, 480), codecs::InkRule(255));
  ASSERT_EQ(result.thumbnail.width, 240);
  ASSERT_EQ(result.thumbnail.height, 1);
  for (const std::uint8_t value : result.thumbnail.grey) EXPECT_EQ(value, 128);  // (0 + 255) / 2, rounded
  // Row 0 gives 480 ink pixels and row 1 its 240 odd columns: 720 of 960, or 0.75.
  EXPECT_DOUBLE_EQ(result.inkShare, (480 + 240) / 960.0);
}

TEST(ReportFigures, InkIsCountedFromRowsPackedEitherWay) {
  // 13 columns: blocks and rows that end inside a byte; a set bit is ink in
  // one packing and paper in the other, and the padding bits are 0 in both.
  const int width = 13;
  std::vector<PixelWord> pixels;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back((x * 7 + y * 3) % 5 < 2 ? black : white);
  }
  // Counted from the pixels themselves, so the expected share does not depend on the packing being
  // tested. The picture has black and white alone, so the object colour given to the ink rule
  // below makes no difference.
  const double ink = static_cast<double>(std::count(pixels.begin(), pixels.end(), black)) / pixels.size();
  // Thirteen columns leave three padding bits in a row's second byte. When a 0 bit is ink,
  // counting them would add nine ink pixels over the three rows.
  for (const bool inkIsOne : {true, false}) {
    ResultMeasurer measurer(width, 3);
    // packRows hands over one packed row at a time with its row number and tells which bit value
    // is ink; the measurer needs all of these to read the bits.
    codecs::packRows(surface(pixels, width), codecs::InkRule(0), inkIsOne,
                     [&](std::int32_t y, const unsigned char* bits, bool one) { measurer.add(y, bits, one); });
    // The figures are asked for after every row has arrived; complete() confirms that first.
    ASSERT_TRUE(measurer.complete());
    const ResultMeasure result = measurer.measure();
    EXPECT_DOUBLE_EQ(result.inkShare, ink) << inkIsOne;
    ASSERT_EQ(result.thumbnail.grey.size(), pixels.size());  // no larger than a thumbnail: pixel for pixel
    for (std::size_t i = 0; i < pixels.size(); ++i)
      EXPECT_EQ(result.thumbnail.grey[i], pixels[i] == black ? 0 : 255) << i;
  }
}

TEST(ReportFigures, ResultBlocksThatStartAndEndAnywhereInAByte) {
  // 1000 x 1: 240 blocks of 4 or 5 columns, the i-th from column
  // i * 1000 / 240, each the mean of its pixels, paper 255.
  const int width = 1000;
  std::vector<PixelWord> pixels;
  for (int x = 0; x < width; ++x) pixels.push_back((x * x + 3 * x) % 7 < 3 ? black : white);
  const ResultMeasure result = measureResult(surface(pixels, width), codecs::InkRule(255));
  // The loop below indexes 240 values, so a wrong size has to stop the test here.
  ASSERT_EQ(result.thumbnail.grey.size(), 240u);
  for (int i = 0; i < 240; ++i) {
    int paper = 0;
    // Whole divisions make the blocks uneven: block 0 runs from column 0 up to 4, four columns,
    // and block 5 from 20 up to 25, five columns. One block's end is the next one's start, so no
    // column is skipped or counted twice.
    const int first = i * width / 240, end = (i + 1) * width / 240;
    for (int x = first; x < end; ++x) paper += pixels[static_cast<std::size_t>(x)] == white;
    // Adding half the block's width before dividing rounds to the nearest value: three paper
    // pixels of four give (765 + 2) / 4 = 191.
    EXPECT_EQ(result.thumbnail.grey[static_cast<std::size_t>(i)], (255 * paper + (end - first) / 2) / (end - first)) << i;
  }
}

TEST(ReportFigures, SourceThumbnailIsTheRedComponent) {
  // The second pixel has 255 in its other two colours, so an average of the colours could not come
  // out as 16.
  const std::vector<PixelWord> pixels{0xFF0000C8u, 0xFFFFFF10u};  // red 200, red 16
  const Thumbnail thumbnail = sourceThumbnail(surface(pixels, 2));
  EXPECT_EQ(thumbnail.grey, (std::vector<std::uint8_t>{200, 16}));
}

// Rows handed over in any order, the unread ones too, make the thumbnail
// that reading the picture makes.
TEST(ReportFigures, SourceThumbnailerTakesRowsInAnyOrder) {
  const std::int32_t width = 500, height = 700;
  std::vector<PixelWord> pixels(static_cast<std::size_t>(width * height));
  // The value goes into the low byte alone, since a source thumbnail reads nothing but red.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<PixelWord>((i * 37 + i / 11) % 256);
  const ConstSurface picture = surface(pixels, width);
  SourceThumbnailer thumbnailer(width, height);
  // The rows go in from the bottom up, so a thumbnailer that relied on rising row numbers would
  // give a different picture.
  for (std::int32_t y = height - 1; y >= 0; --y) thumbnailer.add(y, picture.row(y));
  const Thumbnail taken = thumbnailer.take(), read = sourceThumbnail(picture);
  EXPECT_EQ(taken.width, read.width);
  EXPECT_EQ(taken.height, read.height);
  EXPECT_EQ(taken.grey, read.grey);
  // Block 0 of row 0 by hand: columns 0..1, the middle row of rows 0..1.
  EXPECT_EQ(taken.grey[0], (pixels[width] % 256 + pixels[width + 1] % 256 + 1) / 2);
}

// A strip of 10 x 4800 is limited by its height, and its width shrinks from 10 to a single column,
// not to none. A picture of one pixel stays one pixel with its own value.
TEST(ReportFigures, TallAndTinyPicturesKeepTheirShape) {
  const std::vector<PixelWord> tall(static_cast<std::size_t>(10 * 4800), white);
  const Thumbnail thumbnail = sourceThumbnail(surface(tall, 10));
  EXPECT_EQ(thumbnail.height, maxThumbnailHeight);
  EXPECT_EQ(thumbnail.width, 1);
  const std::vector<PixelWord> one{grey};
  EXPECT_EQ(sourceThumbnail(surface(one, 1)).grey, (std::vector<std::uint8_t>{0x80}));
}

// The arguments are the page's width and height, then two corners that both belong to the region:
// 0 to 99 covers 100 columns.
TEST(ReportFigures, RegionShare) {
  EXPECT_DOUBLE_EQ(regionShare(100, 100, 0, 0, 99, 99), 1);
  // Column and row 100 lie off the page, so the region is clipped to 1 to 99, which is 99 of 100
  // each way.
  EXPECT_DOUBLE_EQ(regionShare(100, 100, 1, 1, 100, 100), 0.99 * 0.99);
  EXPECT_DOUBLE_EQ(regionShare(100, 200, 0, 0, 99, 99), 0.5);
  EXPECT_DOUBLE_EQ(regionShare(100, 100, 99, 99, 0, 0), 1);  // corners either way round
  // A region wholly outside the page has a share of 0, not a negative one.
  EXPECT_DOUBLE_EQ(regionShare(100, 100, 200, 200, 300, 300), 0);
}

TEST(ReportFigures, CellsAtTheirDarkest) {
  // 4 x 2 cells of 2 x 1 pixels: reds 10 20 | 30 30 / 40 90 | 50 60.
  const std::vector<PixelWord> pixels{0xFF00000Au, 0xFF000014u, 0xFF00001Eu, 0xFF00001Eu,
                                      0xFF000028u, 0xFF00005Au, 0xFF000032u, 0xFF00003Cu};
  // Spans include both ends, so {0, 1} is two columns wide.
  const std::vector<foundation::Span> columns{{0, 1}, {2, 3}}, rows{{0, 0}, {1, 1}};
  // The darkest reds, cell by cell along the rows, are 10, 30, 40 and 50. Three of these levels
  // match; 41 does not match 40.
  EXPECT_EQ(cellsAtTheirDarkest(surface(pixels, 4), columns, rows, {10, 30, 41, 50}), 3);
  // Here 40 alone matches, the other three levels being one too high.
  EXPECT_EQ(cellsAtTheirDarkest(surface(pixels, 4), columns, rows, {11, 31, 40, 51}), 1);
}

// ---- The warnings -------------------------------------------------------------

PageRecord page(std::size_t order, double ink) {
  // A page that brings no warning by itself: tests change single fields of it, so a warning that
  // appears comes from that change. The order also goes into the file names, which keeps them
  // distinct.
  PageRecord record;
  record.order = order;
  record.input = "p" + std::to_string(order) + ".png";
  record.output = "done/p" + std::to_string(order) + ".tif";
  PageFigures figures;
  figures.width = 100;
  figures.height = 140;
  figures.resolution = codecs::Resolution{300, 300, codecs::ResolutionUnit::Inch};
  figures.inkShare = ink;
  record.figures = figures;
  return record;
}

// Keeps the order of the warnings, so the expectations below check the order as well as the set.
std::vector<std::string> ids(const Judged& judged) {
  std::vector<std::string> result;
  for (const Warning warning : judged.warnings) result.push_back(warningId(warning));
  return result;
}

using Ids = std::vector<std::string>;

TEST(ReportWarnings, InkAgainstTheBookAndTheNeighbours) {
  struct Case {
    const char* what;
    std::vector<double> inks;
    std::vector<Ids> expected;
  };
  // The table separates two rules. blank-or-ink is for a nearly empty or nearly solid page unlike
  // its neighbours: 0.3 does not bring it, nor do two blanks side by side. ink-far compares with
  // the whole book: it needs more than two pages, and a book whose shares vary widely allows more.
  const Case cases[] = {
      {"a steady book", {0.05, 0.06, 0.055, 0.05, 0.07}, {{}, {}, {}, {}, {}}},
      {"a blank page among text", {0.05, 0.06, 0.0, 0.05, 0.07}, {{}, {}, {"blank-or-ink"}, {}, {}}},
      {"two blank pages side by side", {0.05, 0.06, 0.0, 0.001, 0.07}, {{}, {}, {}, {}, {}}},
      {"a negative page", {0.05, 0.06, 0.9, 0.05, 0.07}, {{}, {}, {"blank-or-ink", "ink-far"}, {}, {}}},
      {"a page of pictures", {0.05, 0.06, 0.3, 0.05, 0.07}, {{}, {}, {"ink-far"}, {}, {}}},
      {"a blank first page of a steady book", {0.0, 0.06, 0.05, 0.05}, {{"blank-or-ink", "ink-far"}, {}, {}, {}}},
      {"too few pages to compare", {0.05, 0.9}, {{}, {"blank-or-ink"}}},
      {"a varied book", {0.02, 0.10, 0.06, 0.14, 0.04}, {{}, {}, {}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PageRecord> records;
    for (std::size_t i = 0; i < c.inks.size(); ++i) records.push_back(page(i, c.inks[i]));
    const Judgement judgement = judge(records, std::nullopt);
    ASSERT_EQ(judgement.pages.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(ids(judgement.pages[i]), c.expected[i]) << "page " << i;
  }
}

TEST(ReportWarnings, SizeRegionResolutionFailuresAndTheWorstFirst) {
  // All five have the same ink, so neither ink rule can add a warning to those tested here.
  std::vector<PageRecord> records{page(0, 0.05), page(1, 0.05), page(2, 0.05), page(3, 0.05), page(4, 0.05)};
  records[1].figures->width = 140;  // another size
  records[1].figures->regionShare = 0.7;
  records[2].figures->resolution.reset();
  records[3].status = Status::Failed;
  records[3].message = "PNG image is not valid";
  // A failed page has no figures, as has one left out, so judge must manage without them.
  records[3].figures.reset();
  records[4].status = Status::LeftOut;
  records[4].figures.reset();
  const Judgement judgement = judge(records, std::pair(100, 140));
  EXPECT_EQ(ids(judgement.pages[0]), Ids{});
  EXPECT_EQ(ids(judgement.pages[1]), (Ids{"size", "region"}));
  // The notes run parallel to the warnings: note 0 belongs to "size" and note 1 to "region".
  EXPECT_EQ(judgement.pages[1].notes[0], "140 x 140, the settings were saved on 100 x 140");
  EXPECT_EQ(judgement.pages[1].notes[1], "the region leaves 30 % of the page outside");
  EXPECT_EQ(ids(judgement.pages[2]), Ids{"no-resolution"});
  EXPECT_EQ(ids(judgement.pages[3]), Ids{"failed"});
  EXPECT_EQ(ids(judgement.pages[4]), Ids{"left-out"});
  // Failed comes first, then left out, then page 1 with two warnings, page 2 with one, and page 0
  // with none.
  EXPECT_EQ(judgement.worstFirst, (std::vector<std::size_t>{3, 4, 1, 2, 0}));
  // Without the settings' size, no page's size differs.
  EXPECT_EQ(ids(judge(records, std::nullopt).pages[1]), Ids{"region"});
}

// ---- The files ------------------------------------------------------------------

std::string contents(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty string, so a missing file shows up as a failed
  // expectation. Binary mode keeps the CR LF pairs as they are.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ReportFiles, EveryWritingIsWholeAndNamesAreEscaped) {
  // mkdtemp writes the folder's real name over the X characters, so this has to be a writable
  // array, and the path is taken from it afterwards.
  char pattern[] = "/tmp/report-files-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  {
    Header header;
    header.title = "morvask55-batch --report r";
    header.pagesExpected = 2;
    // The constructor already writes both files, so a reader finds a valid page before the first
    // record is added.
    BookReport book(folder.string(), header, std::nullopt);
    const std::string empty = contents(folder / "index.html");
    EXPECT_NE(empty.find("in progress: 0 of 2 pages"), std::string::npos);
    const std::string csvHeader = contents(folder / "pages.csv");
    // The first CR LF being the last two bytes proves that there is one line and that it is ended.
    EXPECT_EQ(csvHeader.find("\r\n"), csvHeader.size() - 2);  // one line, the header

    PageRecord odd = page(0, 0.05);
    odd.input = "<script>alert(1)</script> & \"x\".png";
    // Two grey values make a 2 x 1 picture for the report to write as a PNG. The page added after
    // this one has none.
    odd.figures->source = {2, 1, {0, 255}};
    odd.figures->result = {2, 1, {0, 255}};
    book.add(odd);
    book.add(page(1, 0.06));
    EXPECT_EQ(book.finish(RunState::Finished), std::nullopt);
  }
  const std::string html = contents(folder / "index.html");
  EXPECT_NE(html.find("finished at"), std::string::npos);
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;x&quot;.png"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "thumbnails" / "p0-0-source.png"));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "thumbnails" / "p0-0-result.png"));
  // A PNG file starts with one byte that is not text, followed by these three letters.
  EXPECT_EQ(contents(folder / "thumbnails" / "p0-0-source.png").substr(1, 3), "PNG");
  const std::string csv = contents(folder / "pages.csv");
  // In the CSV the quotes are doubled and the angle brackets stay as they are: HTML escaping
  // belongs to the page alone.
  EXPECT_NE(csv.find("\"<script>alert(1)</script> & \"\"x\"\".png\""), std::string::npos);
  // No temporary file is left.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(".morvask55-report-"), std::string::npos) << entry.path();
  std::filesystem::remove_all(folder);
}

// A record with every figure, under a name the CSV must quote.
std::pair<PageRecord, RecordFiles> fullRecord() {
  // A third has no exact decimal form, so it comes back equal only if enough digits are written.
  PageRecord record = page(7, 1.0 / 3);
  record.input = "scans/a, \"b\"\nc.tif";
  record.page = 2;
  // In dots per inch this is 118.11 * 2.54 = 299.9994 across and 200 * 2.54 = 508 down; the two
  // differ so that a swap would be noticed.
  record.figures->resolution = codecs::Resolution{118.11, 200, codecs::ResolutionUnit::Centimetre};
  record.figures->regionShare = 0.123456789;
  // Sizes without pixels: a part's CSV carries a thumbnail's width and height, and its picture is
  // named in RecordFiles.
  record.figures->source = {24, 34, {}};
  record.figures->result = {24, 33, {}};
  record.figures->cells = CellLevels{2, {10, 20, 255, 0}, 1};
  return {record, RecordFiles{"thumbnails-1-of-3/p7-2-source.png", "", "thumbnails-1-of-3/p7-2-levels.png",
                              "../done/a%2C.tif"}};
}

TEST(ReportParts, APartReadsBackAsItWasWritten) {
  auto [full, files] = fullRecord();
  PageRecord failed{3, "scans/broken.png", 0, "done/broken.tif", Status::Failed, "PNG image is not valid", {}};
  PageRecord blank = page(4, 0);
  blank.figures->resolution.reset();
  // Records and files are parallel lists: the entry at an index in one belongs to the same index
  // in the other.
  const Listed listed{{failed, blank, full}, {RecordFiles{}, RecordFiles{}, files}};
  const Judgement judgement = judge(listed.records, std::nullopt);
  // The part number comes from the caller, and the reader stamps it on every record.
  const std::optional<Listed> read = readPartCsv(renderPartCsv(listed, judgement), 2);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->records.size(), 3u);
  for (const PageRecord& record : read->records) EXPECT_EQ(record.part, 2);
  EXPECT_EQ(read->records[0].status, Status::Failed);
  EXPECT_EQ(read->records[0].message, "PNG image is not valid");
  EXPECT_FALSE(read->records[0].figures);
  EXPECT_FALSE(read->records[1].figures->resolution);
  const PageRecord& back = read->records[2];
  EXPECT_EQ(back.input, full.input);
  EXPECT_EQ(back.order, 7u);
  EXPECT_EQ(back.page, 2);
  EXPECT_EQ(back.output, full.output);
  // Compared exactly, not nearly: the text has to bring back the very same double.
  EXPECT_EQ(back.figures->inkShare, 1.0 / 3);
  EXPECT_EQ(back.figures->regionShare, 0.123456789);
  EXPECT_NEAR(back.figures->resolution->dotsPerInchX(), 300, 0.01);
  EXPECT_NEAR(back.figures->resolution->dotsPerInchY(), 508, 0.01);
  EXPECT_EQ(back.figures->source.width, 24);
  EXPECT_EQ(back.figures->result.height, 33);
  EXPECT_EQ(back.figures->cells->levels, (std::vector<std::int32_t>{10, 20, 255, 0}));
  EXPECT_EQ(back.figures->cells->withoutText, 1);
  EXPECT_EQ(read->files[2].sourceThumbnail, files.sourceThumbnail);
  EXPECT_EQ(read->files[2].resultThumbnail, "");
  EXPECT_EQ(read->files[2].levels, files.levels);
  EXPECT_EQ(read->files[2].resultUrl, files.resultUrl);
  // The records read give the same page and CSV as the records written.
  EXPECT_EQ(renderCsv(read->records, judge(read->records, std::nullopt)), renderCsv(listed.records, judgement));
  Header header;
  std::vector<PageRecord> unmarked = read->records;
  // The records read carry part 2, which those written do not; it is cleared so that the two pages
  // can be compared letter by letter.
  for (PageRecord& record : unmarked) record.part = 0;
  EXPECT_EQ(renderHtml(unmarked, read->files, judge(unmarked, std::nullopt), header),
            renderHtml(listed.records, listed.files, judgement, header));
}

TEST(ReportParts, TextThatIsNotAPartIsRefused) {
  auto [full, files] = fullRecord();
  const Listed listed{{full}, {files}};
  const std::string part = renderPartCsv(listed, judge(listed.records, std::nullopt));
  const std::string whole = renderCsv(listed.records, judge(listed.records, std::nullopt));
  // The cases below cut the text at this place, so it has to be found first.
  const std::size_t levels = part.find("10 20 255 0");
  ASSERT_NE(levels, std::string::npos);
  // Each text is wrong in one respect. In the fourth, skipping five characters drops "10 20" and
  // puts "10 x" in its place; the last has a status the reader does not know.
  const std::string cases[] = {
      "",
      whole,                                         // pages.csv, without a part's columns
      part.substr(0, part.find("\nc.tif")),         // cut short inside the quoted name
      part.substr(0, levels) + "10 x" + part.substr(levels + 5),  // a level that is no number
      std::string(part).replace(part.find(",written,"), 9, ",lost,"),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(readPartCsv(text, 1));
  }
}

// Parts written one after another into one folder: each its own CSV and
// thumbnails, the page and pages.csv of every part there.
TEST(ReportParts, EachPartWritesItsOwnAndThePageShowsAllPresent) {
  char pattern[] = "/tmp/report-parts-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  // Stands for one run of the program: a report is opened on the shared folder, filled, finished
  // and destroyed before the next part starts.
  const auto run = [&](int part, std::vector<PageRecord> records) {
    Header header;
    header.part = part;
    header.parts = 3;
    BookReport book(folder.string(), header, std::nullopt);
    for (PageRecord& record : records) {
      record.figures->source = {2, 1, {0, 255}};
      book.add(std::move(record));
    }
    EXPECT_EQ(book.finish(RunState::Finished), std::nullopt);
  };
  run(1, {page(0, 0.05), page(1, 0.05)});
  std::string html = contents(folder / "index.html");
  EXPECT_NE(html.find("Parts present: 1 of 3; missing: 2, 3."), std::string::npos);
  // Part 3 has a page of order 0 as well, so its thumbnail has the same file name as part 1's; the
  // separate folders keep them apart.
  run(3, {page(0, 0.05)});
  html = contents(folder / "index.html");
  EXPECT_NE(html.find("Shard 3 of 3 wrote this page. Parts present: 1, 3 of 3; missing: 2."), std::string::npos);
  std::size_t cards = 0;
  // The search goes on one character after the last hit; starting at the hit itself would find it
  // again without end.
  for (std::size_t at = html.find("<article"); at != std::string::npos; at = html.find("<article", at + 1)) ++cards;
  EXPECT_EQ(cards, 3u);
  // Both parts' thumbnails, each in its own folder, named on the page.
  for (const char* name : {"thumbnails-1-of-3/p0-0-source.png", "thumbnails-1-of-3/p1-0-source.png",
                           "thumbnails-3-of-3/p0-0-source.png"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / name)) << name;
    EXPECT_NE(html.find(std::string("src=\"") + name + "\""), std::string::npos) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "thumbnails"));
  // pages.csv: the header and the three rows, part 1's page 0, part 3's, then part 1's page 1.
  const std::optional<std::vector<std::vector<std::string>>> rows = parseCsv(contents(folder / "pages.csv"));
  ASSERT_TRUE(rows);
  // Rows are sorted by order and then by part, which puts part 3's page 0 between the two pages of
  // part 1.
  ASSERT_EQ(rows->size(), 4u);
  EXPECT_EQ((*rows)[0].size(), 15u);
  EXPECT_EQ((*rows)[1][0], "p0.png");
  EXPECT_EQ((*rows)[2][0], "p0.png");
  EXPECT_EQ((*rows)[3][0], "p1.png");
  // A part without pages still counts as present once it has finished.
  run(2, {});
  EXPECT_NE(contents(folder / "index.html").find("Parts present: 1, 2, 3 of 3; none missing."), std::string::npos);
  std::filesystem::remove_all(folder);
}

TEST(ReportFiles, AFolderThatCannotBeWrittenIsSaidAtOnce) {
  // Nothing is added or finished here: the constructor's own first writing throws, so a long run
  // does not find out at its end.
  EXPECT_THROW(BookReport("/nonexistent/report", Header{}, std::nullopt), std::runtime_error);
}

}  // namespace
}  // namespace report
