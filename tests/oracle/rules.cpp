/*
 * Computes the expected result of the thresholding rules on a Form, one pixel at a time. The entry
 * points read numbers from the form's text fields, work out cell bounds with wrapping 32-bit
 * arithmetic and pass each region to binarize, which reads the source and writes the work picture.
 * The view is then a copy of the work picture, which analyseLevels also frames. Order matters
 * throughout: a picture that is not a bitmap throws at its first access, and earlier changes to
 * the form remain.
 */
#include "tests/oracle/rules.h"

#include <algorithm>

namespace oracle {

namespace {

// 32-bit arithmetic that wraps, done in unsigned numbers.
std::int32_t wrap(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }
// The exact result of two 32-bit operands fits in 64 bits for all three operations, so it is cut
// down once, at the end, without signed overflow.
std::int32_t add(std::int32_t a, std::int32_t b) { return wrap(std::int64_t{a} + b); }
std::int32_t sub(std::int32_t a, std::int32_t b) { return wrap(std::int64_t{a} - b); }
std::int32_t mul(std::int32_t a, std::int32_t b) { return wrap(std::int64_t{a} * b); }

// Gives the red byte, since red is lowest. The remainder keeps its sign, so the -1 read outside a
// picture stays -1 and is below every level from 0 up.
std::int32_t intensity(Colour colour) { return colour % 256; }
// 65793 is 0x010101, which copies a value of 0..255 into all three colour bytes: 255 gives
// 0xFFFFFF.
Colour grey(std::int32_t g) { return mul(g, 65793); }

int digitValue(char ch, bool hex) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (!hex) return -1;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// The first pixel access through a pane's canvas: an empty picture becomes a
// white bitmap of the pane's size, any other kind but a bitmap fails.
void touch(Picture& picture, const PaneSize& pane) {
  if (picture.kind() == Picture::Kind::NotBitmap) throw NotBitmap();
  if (picture.kind() == Picture::Kind::Empty) picture = Picture::bitmap(pane.width, pane.height);
}

// Inclusive pixel range from..to cut to 0..size - 1: nothing outside a picture
// can be written, and every read there gives -1, so the loops over a huge
// region only need to visit the picture's own pixels.
struct Span {
  std::int64_t from, to;
};
Span within(std::int32_t from, std::int32_t to, std::int32_t size) {
  return {std::max<std::int64_t>(from, 0), std::min<std::int64_t>(to, std::int64_t{size} - 1)};
}

std::int64_t length(std::int32_t from, std::int32_t to) { return to < from ? 0 : std::int64_t{to} - from + 1; }

// Corrects the form as well as the value: a field below 1, or one without a number, becomes "1",
// while a good field keeps its text as typed.
std::int32_t atLeastOne(std::string& field) {
  const std::int32_t value = readNumber(field);
  if (value >= 1) return value;
  field = "1";
  return 1;
}

// Object-coloured pixels of the work picture in columns left..right, rows
// top..bottom. Pixels outside the picture read -1, so they count only for the
// object colour -1.
std::int32_t countObjectPixels(Form& form, std::int32_t left, std::int32_t right, std::int32_t top,
                               std::int32_t bottom) {
  // Comes before touch, so an empty region neither turns an empty picture into a bitmap nor
  // throws.
  if (right < left || bottom < top) return 0;
  touch(form.work, form.workPane);
  std::int32_t count = 0;
  std::int64_t inside = 0;
  const Span rows = within(top, bottom, form.work.height()), columns = within(left, right, form.work.width());
  for (std::int64_t y = rows.from; y <= rows.to; ++y) {
    for (std::int64_t x = columns.from; x <= columns.to; ++x) {
      ++inside;
      if (intensity(form.work.pixel(x, y)) == form.objectColour) count = add(count, 1);
    }
  }
  if (form.objectColour == invalidColour) {
    const std::int64_t outside = length(left, right) * length(top, bottom) - inside;
    count = add(count, wrap(outside));
  }
  return count;
}

// The canvas's Rectangle(left, top, right, bottom) with a 1-pixel red pen and
// no brush: right and bottom are exclusive. One with no inside draws nothing.
void drawFrame(Picture& view, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  // Besides skipping empty frames, this keeps right - 1 and bottom - 1 from overflowing, as each
  // is then larger than another 32-bit number.
  if (right <= left || bottom <= top) return;
  const Colour red = 0x0000FF;
  const Span columns = within(left, right - 1, view.width()), rows = within(top, bottom - 1, view.height());
  for (std::int64_t x = columns.from; x <= columns.to; ++x) {
    view.setPixel(x, top, red);
    view.setPixel(x, bottom - 1, red);
  }
  for (std::int64_t y = rows.from; y <= rows.to; ++y) {
    view.setPixel(left, y, red);
    view.setPixel(right - 1, y, red);
  }
}

}  // namespace

// Skips blanks, takes at most one sign and one hex prefix, then collects digits. In decimal, no
// digit is added once the value exceeds 214748364, so "4294967296" gives 429496729. A number read
// to its end may still wrap: "2147483648" becomes the smallest 32-bit number. The sign counts only
// when the whole text was read, so "-5x" gives 5.
std::int32_t readNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  std::uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = digitValue(text[i], hex);
    const bool fits = hex ? value <= 0xFFFFFFFu : value <= 214748364u;
    // Reading stops early: the digits so far, without the sign.
    if (digit < 0 || !fits) return static_cast<std::int32_t>(value);
    value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
  }
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

std::string writeNumber(std::int32_t value) { return std::to_string(value); }

void binarize(Form& form, std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2, std::int32_t level) {
  // An empty rectangle returns before any picture is touched, so it can't throw or fill an empty
  // pane.
  if (y2 < y1 || x2 < x1) return;
  // The first pixel reads the source, then writes the work picture.
  touch(form.source, form.sourcePane);
  touch(form.work, form.workPane);
  // The work picture alone sets the limits. Where it is larger than the source, the source reads
  // -1 and the pixel is still written.
  const Span rows = within(y1, y2, form.work.height()), columns = within(x1, x2, form.work.width());
  for (std::int64_t y = rows.from; y <= rows.to; ++y) {
    for (std::int64_t x = columns.from; x <= columns.to; ++x) {
      const std::int32_t object = form.objectColour;
      // The background is 0 for object colour 255 and 255 otherwise. With object colour 0 and
      // level 100, red 100 becomes black and red 99 white.
      const std::int32_t background = object == 255 ? 0 : 255;
      const std::int32_t i = intensity(form.source.pixel(x, y));
      const std::int32_t g = i >= level ? form.objectColour : background;
      form.work.setPixel(x, y, grey(g));
    }
  }
}

AnalysisValues analyseLevels(Form& form) {
  const std::int32_t x1 = atLeastOne(form.x1);
  const std::int32_t y1 = atLeastOne(form.y1);
  // Disarmed before any pixel access: if one throws, the flag stays 0 and editCell does nothing
  // until an analysis has finished.
  form.armedFlag = 0;
  const std::int32_t x2 = readNumber(form.x2);
  const std::int32_t y2 = readNumber(form.y2);
  const std::int32_t level1 = readNumber(form.level1);
  AnalysisValues values;
  // The division drops the remainder, so a strip may be left at the right and bottom. For 1..100 a
  // cell is 11 wide, column 9 covers 89..99, and 100 belongs to no cell.
  const std::int32_t ch = add(sub(y2, y1), 1) / 9;
  const std::int32_t cw = add(sub(x2, x1), 1) / 9;
  auto left = [&](int c) { return add(x1, mul(c - 1, cw)); };
  auto right = [&](int c) { return sub(add(left(c), cw), 1); };
  auto top = [&](int r) { return add(y1, mul(r - 1, ch)); };
  auto bottom = [&](int r) { return sub(add(top(r), ch), 1); };

  binarize(form, x1, x2, y1, y2, level1);
  // Counting is finished for the whole grid before the second pass rewrites the work picture. The
  // strips beyond the cells are binarized but not counted.
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c)
      values.counts[r - 1][c - 1] = countObjectPixels(form, left(c), right(c), top(r), bottom(r));
  }
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c) form.grid[r - 1][c - 1] = writeNumber(values.counts[r - 1][c - 1]);
  }
  for (const auto& row : values.counts) {
    for (const std::int32_t count : row) values.largest = std::max(values.largest, count);
  }
  form.largestCount = writeNumber(values.largest);
  const std::int32_t p = readNumber(form.perMille);
  // The product wraps before the division, and the division drops its fraction: 300 and 7 give
  // 2100 / 1000 = 2, so the limit is 5.
  values.limit = sub(values.largest, mul(p, values.largest) / 1000);
  const std::int32_t level2 = readNumber(form.level2);
  form.limit = writeNumber(values.limit);

  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c) {
      values.weak[r - 1][c - 1] = values.counts[r - 1][c - 1] < values.limit;
      // Binarizes from the source again, not from the first result. Column 9 and row 9 reach to x2
      // and y2, so a weak cell there takes the strip beside it along.
      if (values.weak[r - 1][c - 1])
        binarize(form, left(c), c == 9 ? x2 : right(c), top(r), r == 9 ? y2 : bottom(r), level2);
    }
  }

  form.view = form.work;
  // Needed when the region was empty: the work picture may then still be empty, and the view
  // becomes a white bitmap of its own pane's size.
  touch(form.view, form.viewPane);
  drawFrame(form.view, x1, y1, x2, y2);

  // Until here the grid fields hold the counts. Each is now replaced by the text of the level used
  // for its cell, copied as typed, so "$80" stays "$80".
  const std::int32_t lim = readNumber(form.limit);
  for (auto& row : form.grid) {
    for (std::string& field : row) {
      const std::int32_t n = readNumber(field);
      field = form.level1;
      if (n < lim) field = form.level2;
    }
  }
  form.armedFlag = 1;
  return values;
}

void followLevel1(Form& form) {
  const std::int32_t v = readNumber(form.level1);
  // The fifth is cut to a whole number: 9 gives 9 - 1 = 8, and 4 stays 4.
  std::int32_t l = v - v / 5;
  if (l < 0) l = 0;
  form.level2 = writeNumber(l);
}

// The cell is worked out from the corner fields as they read now, not as they were at the
// analysis. Row and column index the grid unchecked, so both must be 1..9.
void editCell(Form& form, int row, int column) {
  if (form.armedFlag != 1) return;
  const std::int32_t level = readNumber(form.grid[row - 1][column - 1]);
  const std::int32_t x1 = readNumber(form.x1);
  const std::int32_t y1 = readNumber(form.y1);
  const std::int32_t x2 = readNumber(form.x2);
  const std::int32_t y2 = readNumber(form.y2);
  const std::int32_t w = add(sub(x2, x1), 1) / 9;
  const std::int32_t h = add(sub(y2, y1), 1) / 9;
  const std::int32_t xs = add(x1, mul(column - 1, w));
  // Unlike the second pass of the analysis, column 9 is not stretched to x2. When the width is 0
  // the end falls before the start and binarize does nothing.
  const std::int32_t xe = std::min(sub(add(xs, w), 1), x2);
  const std::int32_t ys = add(y1, mul(row - 1, h));
  const std::int32_t ye = std::min(sub(add(ys, h), 1), y2);
  binarize(form, xs, xe, ys, ye, level);
  // The plain copy also removes the red frame that the analysis drew, even when the cell was
  // empty.
  form.view = form.work;
}

// A colour other than 0 becomes 0, so 255 is reached only from 0. The pictures keep their pixels
// until the next binarization.
void switchObjectColour(Form& form) { form.objectColour = form.objectColour == 0 ? 255 : 0; }

}  // namespace oracle
