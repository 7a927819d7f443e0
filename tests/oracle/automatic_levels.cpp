#include "tests/oracle/automatic_levels.h"

#include <algorithm>
#include <set>

namespace oracle {
namespace {

struct Reading {
  bool pixels = false;
  bool text = false;
  std::int32_t level = 0;
};

// One cell from its pixels' intensities: Otsu's level (the middle one of
// equally good levels) where the cell holds text, else its darkest intensity.
Reading plainReading(const std::vector<int>& values) {
  Reading reading;
  if (values.empty()) return reading;
  reading.pixels = true;
  const int darkest = *std::min_element(values.begin(), values.end());
  reading.level = darkest;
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
  if (bestLevels.empty()) return reading;
  // The classes at the first best level: their means and spread.
  const int first = bestLevels.front();
  double dark = 0, light = 0, darkSum = 0, lightSum = 0;
  for (int v : values) {
    (v < first ? dark : light) += 1;
    (v < first ? darkSum : lightSum) += v;
  }
  const double darkMean = darkSum / dark, lightMean = lightSum / light;
  double within = 0;
  for (int v : values) {
    const double d = v - (v < first ? darkMean : lightMean);
    within += d * d;
  }
  within /= static_cast<double>(values.size());
  // The step: the mean distance between two intensities next to each other,
  // at least 1, where the cell holds more than two; else 1.
  const std::set<int> distinct(values.begin(), values.end());
  double step = 1.0;
  if (distinct.size() > 2) {
    step = std::max(1.0, static_cast<double>(*distinct.rbegin() - *distinct.begin()) /
                             static_cast<double>(distinct.size() - 1));
  }
  const double gap = lightMean - darkMean;
  const bool wide = gap >= 8.0 && gap >= 4.0 * step;
  const bool minority = dark <= 0.3 * static_cast<double>(values.size());
  const bool apart = gap * gap >= 16.0 * std::max(within, step * step);
  reading.text = wide && (minority || apart);
  if (reading.text) reading.level = (bestLevels.front() + bestLevels.back()) / 2;
  return reading;
}

}  // namespace

PlainCell plainCell(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int n, int r, int c) {
  const std::int64_t cw = (x2 - x1 + 1) / n;
  const std::int64_t ch = (y2 - y1 + 1) / n;
  return {x1 + (c - 1) * cw, x1 + c * cw - 1, y1 + (r - 1) * ch, y1 + r * ch - 1};
}

std::vector<std::int32_t> plainAutomaticLevels(const RedAt& red, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                                               std::int64_t y2, int n) {
  std::vector<Reading> readings;
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) {
      const PlainCell cell = plainCell(x1, y1, x2, y2, n, r, c);
      std::vector<int> values;
      for (std::int64_t y = cell.top; y <= cell.bottom; ++y) {
        for (std::int64_t x = cell.left; x <= cell.right; ++x) {
          if (const int v = red(x, y); v >= 0) values.push_back(v);
        }
      }
      readings.push_back(plainReading(values));
    }
  }
  // A cell with pixels but no text: the lowest of its own level and those of
  // its eight neighbours with text.
  std::vector<std::int32_t> levels;
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) {
      const Reading& cell = readings[static_cast<std::size_t>((r - 1) * n + (c - 1))];
      std::int32_t level = cell.level;
      for (int nr = r - 1; nr <= r + 1 && cell.pixels && !cell.text; ++nr) {
        for (int nc = c - 1; nc <= c + 1; ++nc) {
          if (nr < 1 || nr > n || nc < 1 || nc > n) continue;
          const Reading& next = readings[static_cast<std::size_t>((nr - 1) * n + (nc - 1))];
          if (next.text) level = std::min(level, next.level);
        }
      }
      levels.push_back(level);
    }
  }
  return levels;
}

}  // namespace oracle
