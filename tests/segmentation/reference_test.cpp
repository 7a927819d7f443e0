// The fast code against a plain transcription of the steps that handles one
// pixel at a time through the pictures' pixel accessors.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "pictures.h"
#include "segmentation/cell_edit.h"
#include "segmentation/level_analysis.h"
#include "segmentation/number_text.h"

namespace segmentation {
namespace {

using namespace segmentation::testing;

std::int32_t w32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// The reference cuts its loops to the work picture: a write outside it is lost
// and, for every object colour but -1 (left out of the table), a pixel outside
// never counts. That keeps huge regions finite without changing any result.
class Reference {
 public:
  explicit Reference(MemoryForm& form) : f(form) {}

  void morvask0(std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2, std::int32_t level) {
    if (y2 < y1 || x2 < x1) return;
    for (std::int64_t y = std::max<std::int64_t>(y1, 0); y <= std::min<std::int64_t>(y2, f.work.height() - 1); ++y) {
      for (std::int64_t x = std::max<std::int64_t>(x1, 0); x <= std::min<std::int64_t>(x2, f.work.width() - 1); ++x) {
        const std::int32_t object = f.object;
        const std::int32_t background = object == 255 ? 0 : 255;
        const std::int32_t i = f.source.pixel(x, y) % 256;
        const std::int32_t g = i >= level ? f.object : background;
        f.work.setPixel(x, y, w32(std::int64_t{g} * 65793));
      }
    }
  }

  void button3Click() {
    // "1" is built with std::string(1, '1'): GCC 12 warns falsely (-Wrestrict)
    // on assigning the literal here.
    std::int32_t x1 = read(Field::X1);
    if (x1 < 1) {
      x1 = 1;
      field(Field::X1) = std::string(1, '1');
    }
    std::int32_t y1 = read(Field::Y1);
    if (y1 < 1) {
      y1 = 1;
      field(Field::Y1) = std::string(1, '1');
    }
    f.armed = 0;
    const std::int32_t x2 = read(Field::X2);
    const std::int32_t y2 = read(Field::Y2);
    const std::int32_t level1 = read(Field::Level1);
    std::uint32_t counts[10][10] = {};
    std::int32_t largest = 0;
    const std::int32_t ch = w32(std::int64_t{y2} - y1 + 1) / 9;
    const std::int32_t cw = w32(std::int64_t{x2} - x1 + 1) / 9;
    auto left = [&](int c) { return w32(x1 + std::int64_t{c - 1} * cw); };
    auto right = [&](int c) { return w32(std::int64_t{left(c)} + cw - 1); };
    auto top = [&](int r) { return w32(y1 + std::int64_t{r - 1} * ch); };
    auto bottom = [&](int r) { return w32(std::int64_t{top(r)} + ch - 1); };

    morvask0(x1, x2, y1, y2, level1);
    for (int r = 1; r <= 9; ++r) {
      for (int c = 1; c <= 9; ++c) {
        for (std::int64_t y = std::max<std::int64_t>(top(r), 0); y <= std::min<std::int64_t>(bottom(r), f.work.height() - 1); ++y) {
          for (std::int64_t x = std::max<std::int64_t>(left(c), 0); x <= std::min<std::int64_t>(right(c), f.work.width() - 1); ++x) {
            if (f.work.pixel(x, y) % 256 == f.object) ++counts[r][c];
          }
        }
      }
    }
    for (int r = 1; r <= 9; ++r) {
      for (int c = 1; c <= 9; ++c) f.grid[r - 1][c - 1] = std::to_string(w32(counts[r][c]));
    }
    for (int r = 1; r <= 9; ++r) {
      for (int c = 1; c <= 9; ++c) largest = std::max(largest, w32(counts[r][c]));
    }
    field(Field::LargestCount) = std::to_string(largest);
    const std::int32_t p = read(Field::PerMille);
    const std::int32_t limit = w32(std::int64_t{largest} - w32(std::int64_t{p} * largest) / 1000);
    const std::int32_t level2 = read(Field::Level2);
    field(Field::Limit) = std::to_string(limit);
    for (int r = 1; r <= 9; ++r) {
      for (int c = 1; c <= 9; ++c) {
        if (w32(counts[r][c]) < limit) morvask0(left(c), c == 9 ? x2 : right(c), top(r), r == 9 ? y2 : bottom(r), level2);
      }
    }
    f.view = f.work;
    if (x2 > x1 && y2 > y1) {
      for (std::int64_t x = std::max<std::int64_t>(x1, 0); x <= std::min<std::int64_t>(std::int64_t{x2} - 1, f.view.width() - 1); ++x) {
        f.view.setPixel(x, y1, 0x0000FF);
        f.view.setPixel(x, std::int64_t{y2} - 1, 0x0000FF);
      }
      for (std::int64_t y = std::max<std::int64_t>(y1, 0); y <= std::min<std::int64_t>(std::int64_t{y2} - 1, f.view.height() - 1); ++y) {
        f.view.setPixel(x1, y, 0x0000FF);
        f.view.setPixel(std::int64_t{x2} - 1, y, 0x0000FF);
      }
    }
    const std::int32_t lim = read(Field::Limit);
    for (auto& row : f.grid) {
      for (std::string& cell : row) {
        const std::int32_t n = readInteger(cell);
        cell = field(Field::Level1);
        if (n < lim) cell = field(Field::Level2);
      }
    }
    f.armed = 1;
  }

  void editChange(int r, int c) {
    if (f.armed != 1) return;
    const std::int32_t level = readInteger(f.grid[r - 1][c - 1]);
    const std::int32_t x1 = read(Field::X1), y1 = read(Field::Y1), x2 = read(Field::X2), y2 = read(Field::Y2);
    const std::int32_t w = w32(std::int64_t{x2} - x1 + 1) / 9;
    const std::int32_t h = w32(std::int64_t{y2} - y1 + 1) / 9;
    const std::int32_t xs = w32(x1 + std::int64_t{c - 1} * w);
    const std::int32_t xe = std::min(w32(std::int64_t{xs} + w - 1), x2);
    const std::int32_t ys = w32(y1 + std::int64_t{r - 1} * h);
    const std::int32_t ye = std::min(w32(std::int64_t{ys} + h - 1), y2);
    morvask0(xs, xe, ys, ye, level);
    f.view = f.work;
  }

 private:
  std::string& field(Field which) { return f.fields[static_cast<int>(which)]; }
  std::int32_t read(Field which) { return readInteger(field(which)); }

  MemoryForm& f;
};

// Uneven illumination over noise, so cells differ and some fall below the limit.
MemoryPicture scan(std::int32_t width, std::int32_t height, std::uint32_t seed) {
  const MemoryPicture grain = noise(width, height, seed);
  return paint(width, height, [&](std::int32_t x, std::int32_t y) {
    const std::int32_t light = static_cast<std::int32_t>((std::int64_t{x} * 160 / width) + (std::int64_t{y} * 60 / height));
    return (grain.pixel(x, y) & 0x00FFFF00) | ((light + (grain.pixel(x, y) & 63)) & 255);
  });
}

struct Edit {
  int row, column;
  const char* level;
};

struct ComparisonCase {
  const char* name;
  std::int32_t sourceWidth, sourceHeight, workWidth, workHeight;
  const char *x1, *y1, *x2, *y2, *level1, *level2, *perMille;
  std::int32_t objectColour;
  std::vector<Edit> edits;
};

TEST(ReferenceComparison, FastCodeMatchesThePlainSteps) {
  const std::vector<Edit> someEdits = {{1, 1, "90"}, {5, 5, "0"}, {9, 9, "200"}, {2, 9, "300"}, {9, 1, "-1"}};
  const ComparisonCase cases[] = {
      {"picture-sized", 40, 30, 40, 30, "1", "1", "40", "30", "100", "80", "300", 0, someEdits},
      {"work differs from source", 37, 23, 41, 19, "1", "1", "36", "22", "128", "102", "300", 255, someEdits},
      {"partly outside", 60, 40, 60, 40, "20", "10", "200", "100", "110", "60", "300", 0, someEdits},
      {"huge", 30, 20, 33, 18, "1", "1", "2147483647", "2147483647", "90", "10", "-100", 0, someEdits},
      {"corners below 1", 30, 30, 30, 30, "-5", "0", "29", "29", "70", "56", "300", 255, someEdits},
      {"tiny", 10, 10, 10, 10, "3", "3", "5", "5", "100", "80", "300", 0, someEdits},
      {"x2 below x1", 30, 30, 30, 30, "10", "1", "5", "30", "100", "80", "300", 0, someEdits},
      {"wrapped width", 30, 30, 30, 30, "5", "2", "-2147483648", "29", "100", "40", "300", 0, someEdits},
      {"wrapped height", 30, 30, 30, 30, "2", "3", "29", "-2147483647", "100", "40", "300", 0, someEdits},
      {"per-mille 0, odd object", 50, 30, 50, 30, "1", "1", "50", "30", "0x40", "$20", "0", 7, someEdits},
      {"negative level", 20, 20, 25, 25, "1", "1", "24", "24", "-1", "300", "300", 0, someEdits},
      {"object that never counts", 20, 20, 20, 20, "1", "1", "20", "20", "100", "50", "300", -5, someEdits},
      {"wrapping per-mille", 40, 40, 40, 40, "1", "1", "40", "40", "120", "20", "2147483647", 0, someEdits},
      {"remainder strips", 43, 31, 43, 31, "1", "1", "43", "31", "100", "50", "700", 0, someEdits},
      {"threaded", 1100, 1000, 1100, 1000, "1", "1", "1100", "1000", "110", "88", "300", 0, someEdits},
      {"threaded, work larger", 900, 700, 1000, 800, "2", "3", "2000", "2000", "100", "60", "300", 255, someEdits},
  };
  std::uint32_t seed = 1;
  int casesWithWeakAndStrongCells = 0;  // the table must exercise the second pass
  for (const ComparisonCase& c : cases) {
    MemoryForm fast;
    fast.source = scan(c.sourceWidth, c.sourceHeight, seed++);
    fast.work = paint(c.workWidth, c.workHeight, [](std::int32_t x, std::int32_t y) { return (x * 31 + y * 17) & 0x00FFFFFF; });
    fast.fields = {c.x1, c.y1, c.x2, c.y2, c.level1, c.level2, c.perMille, "0", "0"};
    fast.object = c.objectColour;
    MemoryForm slow = fast;
    Reference reference(slow);

    runLevelAnalysis(fast);
    reference.button3Click();
    EXPECT_EQ(fast.work, slow.work) << c.name << ": work picture after the analysis";
    EXPECT_EQ(fast.view, slow.view) << c.name << ": view picture after the analysis";
    EXPECT_EQ(fast.grid, slow.grid) << c.name << ": grid";
    EXPECT_EQ(fast.fields, slow.fields) << c.name << ": fields";
    EXPECT_EQ(fast.armed, slow.armed) << c.name;
    int weak = 0;
    for (const auto& row : fast.grid) weak += static_cast<int>(std::count(row.begin(), row.end(), c.level2));
    casesWithWeakAndStrongCells += weak > 0 && weak < 81;

    for (const Edit& e : c.edits) {
      fast.grid[e.row - 1][e.column - 1] = e.level;
      slow.grid[e.row - 1][e.column - 1] = e.level;
      editCell(fast, e.row, e.column);
      reference.editChange(e.row, e.column);
      EXPECT_EQ(fast.work, slow.work) << c.name << ": after editing cell " << e.row << "," << e.column;
    }
    EXPECT_EQ(fast.view, slow.view) << c.name << ": view after the edits";
  }
  EXPECT_GE(casesWithWeakAndStrongCells, 6);
}

}  // namespace
}  // namespace segmentation
