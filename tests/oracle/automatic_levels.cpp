#include "tests/oracle/automatic_levels.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

namespace oracle {
namespace {

// Otsu's split of some intensities: the level (the middle one of equally
// good levels; the darker class lies below it), the classes' means, their
// spread and the darker class's size; level 0 where no level splits them.
struct PlainSplit {
  int level = 0;
  double dark = 0, darkMean = 0, lightMean = 0, within = 0;
};

PlainSplit plainSplit(const std::vector<int>& values) {
  PlainSplit split;
  double best = 0;
  std::vector<int> bestLevels;
  for (int level = 1; level <= 255; ++level) {
    double dark = 0, light = 0, darkSum = 0, lightSum = 0;
    for (int v : values) {
      (v < level ? dark : light) += 1;
      (v < level ? darkSum : lightSum) += v;
    }
    if (dark == 0 || light == 0) continue;
    const double gap = lightSum / light - darkSum / dark;
    const double between = dark * light * gap * gap;
    if (between > best) {
      best = between;
      bestLevels = {level};
    } else if (between == best && !bestLevels.empty()) {
      bestLevels.push_back(level);
    }
  }
  if (bestLevels.empty()) return split;
  const int first = bestLevels.front();
  double light = 0, darkSum = 0, lightSum = 0;
  for (int v : values) {
    (v < first ? split.dark : light) += 1;
    (v < first ? darkSum : lightSum) += v;
  }
  split.darkMean = darkSum / split.dark;
  split.lightMean = lightSum / light;
  for (int v : values) {
    const double d = v - (v < first ? split.darkMean : split.lightMean);
    split.within += d * d;
  }
  split.within /= static_cast<double>(values.size());
  split.level = (bestLevels.front() + bestLevels.back()) / 2;
  return split;
}

struct PartReading {
  bool pixels = false, text = false;
  int darkest = 0, paperFloor = 0;
};

PartReading plainPartReading(const std::vector<int>& values) {
  PartReading part;
  if (values.empty()) return part;
  part.pixels = true;
  part.darkest = *std::min_element(values.begin(), values.end());
  // Without text, the paper's floor is the intensity with a half per cent
  // of the part's pixels below it.
  std::vector<int> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  part.paperFloor = sorted[static_cast<std::size_t>(0.005 * static_cast<double>(sorted.size()))];
  const PlainSplit split = plainSplit(values);
  if (split.level == 0) return part;
  // The step: the lower median of the distances between neighbouring
  // intensities the part holds; 17 where it holds two or fewer.
  const std::set<int> distinct(values.begin(), values.end());
  std::vector<int> spacings;
  for (auto i = distinct.begin(), next = std::next(i); next != distinct.end(); ++i, ++next) spacings.push_back(*next - *i);
  double step = 17.0;
  if (spacings.size() >= 2) {
    std::sort(spacings.begin(), spacings.end());
    step = spacings[(spacings.size() - 1) / 2];
  }
  const double gap = split.lightMean - split.darkMean;
  const bool wide = gap >= 8.0 && gap >= 0.1 * split.lightMean && gap >= 2.5 * step;
  // The darker class's share leaves out the pixels at 255.
  const auto white = std::count(values.begin(), values.end(), 255);
  const bool minority = split.dark <= 0.4 * static_cast<double>(values.size() - static_cast<std::size_t>(white));
  part.text = wide && (minority || gap >= 4.0 * std::max(std::sqrt(split.within), step));
  if (part.text) {
    // The paper's floor: of the intensities at or above the level, the one
    // with a half per cent of them below it.
    std::vector<int> paper;
    for (int v : values) {
      if (v >= split.level) paper.push_back(v);
    }
    std::sort(paper.begin(), paper.end());
    part.paperFloor = paper[static_cast<std::size_t>(0.005 * static_cast<double>(paper.size()))];
  }
  return part;
}

// Of the levels first..last, the one with the least P0 ln v0 + P1 ln v1 -
// 2 (P0 ln P0 + P1 ln P1) over the classes below and at or above it (shares
// P, variances v, none below 1); the highest of equal ones; last where no
// level has pixels on both sides.
int plainMinimumError(const std::vector<int>& values, int first, int last) {
  int best = last;
  bool found = false;
  double least = 0;
  for (int level = first; level <= last; ++level) {
    double count[2] = {0, 0}, sum[2] = {0, 0}, squares[2] = {0, 0};
    for (int v : values) {
      const int k = v < level ? 0 : 1;
      count[k] += 1, sum[k] += v, squares[k] += static_cast<double>(v) * v;
    }
    if (count[0] == 0 || count[1] == 0) continue;
    double error = 0;
    for (int k = 0; k < 2; ++k) {
      const double mean = sum[k] / count[k];
      const double share = count[k] / static_cast<double>(values.size());
      error += share * std::log(std::max(squares[k] / count[k] - mean * mean, 1.0)) - 2 * share * std::log(share);
    }
    if (!found || error <= least) found = true, least = error, best = level;
  }
  return best;
}

struct CellReading {
  bool text = false;
  std::int32_t level = 0, darkest = 0;
  double contrast = 0;
};

}  // namespace

namespace {
// a + b * k - d, wrapped at 32 bits as the fields' values are.
std::int64_t wrapped(std::int64_t a, std::int64_t b, std::int64_t k, std::int64_t d) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b) * static_cast<std::uint32_t>(k) -
                                   static_cast<std::uint32_t>(d));
}
}  // namespace

PlainCell plainCell(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int n, int r, int c) {
  const std::int64_t cw = wrapped(x2, 1, 1, x1) / n;
  const std::int64_t ch = wrapped(y2, 1, 1, y1) / n;
  return {wrapped(x1, c - 1, cw, 0), wrapped(x1, c, cw, 1), wrapped(y1, r - 1, ch, 0), wrapped(y1, r, ch, 1)};
}

PlainSpan plainPart(std::int64_t first, std::int64_t last, int parts, int j) {
  const std::int64_t length = last - first + 1;
  return {first + length * j / parts, first + length * (j + 1) / parts - 1};
}

std::vector<std::int32_t> plainAutomaticLevels(const RedAt& red, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                                               std::int64_t y2, int n) {
  const std::int64_t cw = wrapped(x2, 1, 1, x1) / n, ch = wrapped(y2, 1, 1, y1) / n;
  // Parts of at least 40 pixels a side, 1 to 3 a side.
  const int parts = static_cast<int>(std::clamp<std::int64_t>(std::min(cw, ch) / 40, 1, 3));
  std::vector<CellReading> cells;
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) {
      const PlainCell cell = plainCell(x1, y1, x2, y2, n, r, c);
      CellReading reading;
      int darkest = 256, floor = 255;
      std::vector<int> textValues;  // the pixels of its parts with text
      std::vector<int> blankFloors;  // the paper floors of its parts without text
      for (int pr = 0; pr < parts; ++pr) {
        for (int pc = 0; pc < parts; ++pc) {
          const PlainSpan rows = plainPart(cell.top, cell.bottom, parts, pr);
          const PlainSpan columns = plainPart(cell.left, cell.right, parts, pc);
          std::vector<int> values;
          for (std::int64_t y = rows.first; y <= rows.last; ++y) {
            for (std::int64_t x = columns.first; x <= columns.last; ++x) {
              if (const int v = red(x, y); v >= 0) values.push_back(v);
            }
          }
          const PartReading part = plainPartReading(values);
          if (!part.pixels) continue;
          darkest = std::min(darkest, part.darkest);
          if (!part.text) {
            blankFloors.push_back(part.paperFloor);
            continue;
          }
          reading.text = true;
          floor = std::min(floor, part.paperFloor);
          textValues.insert(textValues.end(), values.begin(), values.end());
        }
      }
      // The last column's and the last row's cells read the strips beside
      // them (where every cell lies inside the region) as parts: one without
      // text counts towards their darkest. The corner goes with the strip
      // beside the last row.
      const bool inside = cw > 0 && ch > 0 && x1 + n * cw - 1 <= x2 && y1 + n * ch - 1 <= y2;
      const auto strip = [&](std::int64_t left, std::int64_t right, std::int64_t top, std::int64_t bottom) {
        std::vector<int> values;
        for (std::int64_t y = top; y <= bottom; ++y) {
          for (std::int64_t x = left; x <= right; ++x) {
            if (const int v = red(x, y); v >= 0) values.push_back(v);
          }
        }
        const PartReading part = plainPartReading(values);
        if (part.pixels && !part.text) darkest = std::min(darkest, part.darkest);
      };
      if (inside && c == n) strip(cell.right + 1, x2, cell.top, r == n ? y2 : cell.bottom);
      if (inside && r == n) strip(cell.left, cell.right, cell.bottom + 1, y2);
      reading.darkest = darkest;  // 256: no pixel in the picture
      reading.level = darkest == 256 ? 0 : darkest;
      if (reading.text) {
        const PlainSplit split = plainSplit(textValues);
        reading.level = plainMinimumError(textValues, static_cast<int>(split.darkMean) + 1, std::min(split.level, floor));
        reading.contrast = (split.lightMean - split.darkMean) / std::max(1.0, split.lightMean);
        // No higher than the floor of a part without text that lies above
        // the mean of the ink under the level, again as long as one does.
        for (;;) {
          double ink = 0, inkCount = 0;
          for (int v : textValues) {
            if (v < reading.level) ink += v, inkCount += 1;
          }
          const double inkMean = inkCount > 0 ? ink / inkCount : 0.0;
          std::int32_t lowest = reading.level;
          for (int blankFloor : blankFloors) {
            if (blankFloor > inkMean) lowest = std::min(lowest, blankFloor);
          }
          if (lowest == reading.level) break;
          reading.level = lowest;
        }
      }
      cells.push_back(reading);
    }
  }
  auto at = [&](int r, int c) -> CellReading& { return cells[static_cast<std::size_t>((r - 1) * n + (c - 1))]; };
  auto neighbours = [&](int r, int c, const auto& visit) {
    for (int nr = std::max(1, r - 1); nr <= std::min(n, r + 1); ++nr) {
      for (int nc = std::max(1, c - 1); nc <= std::min(n, c + 1); ++nc) visit(at(nr, nc));
    }
  };
  // No text where the contrast is below 0.3 of the text cells' median (the
  // upper one of an even count) or below a quarter of a neighbour's.
  std::vector<double> contrasts;
  for (const CellReading& cell : cells) {
    if (cell.text) contrasts.push_back(cell.contrast);
  }
  std::sort(contrasts.begin(), contrasts.end());
  const double typical = contrasts.empty() ? 0 : contrasts[contrasts.size() / 2];
  std::vector<bool> faint;
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) {
      const CellReading& cell = at(r, c);
      bool isFaint = cell.text && cell.contrast < 0.3 * typical;
      neighbours(r, c, [&](const CellReading& next) {
        if (cell.text && next.text && cell.contrast < 0.25 * next.contrast) isFaint = true;
      });
      faint.push_back(isFaint);
    }
  }
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (faint[k]) cells[k] = {false, cells[k].darkest, cells[k].darkest, 0};
  }
  // A cell without text: the lowest of its darkest intensity, the levels of
  // its eight neighbours with text and the darkest intensities of those
  // without (that have pixels); a cell without pixels: 0.
  std::vector<std::int32_t> levels;
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) {
      std::int32_t level = at(r, c).level;
      if (!at(r, c).text && at(r, c).darkest < 256) {
        neighbours(r, c, [&](const CellReading& next) {
          level = std::min(level, next.text ? next.level : next.darkest);
        });
      }
      levels.push_back(level);
    }
  }
  return levels;
}

}  // namespace oracle
