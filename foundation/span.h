#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace foundation {

// An inclusive range of coordinates, empty when first > last.
struct Span {
  std::int64_t first;
  std::int64_t last;

  bool empty() const { return first > last; }
  std::int64_t length() const { return empty() ? 0 : last - first + 1; }
  bool contains(std::int64_t i) const { return i >= first && i <= last; }
  bool operator==(const Span&) const = default;
};

inline Span intersect(Span a, Span b) { return {std::max(a.first, b.first), std::min(a.last, b.last)}; }

// A rectangle of pixels: the columns and the rows it covers.
struct Area {
  Span columns;
  Span rows;

  bool empty() const { return columns.empty() || rows.empty(); }
  bool operator==(const Area&) const = default;
};

inline Area intersect(Area a, Area b) { return {intersect(a.columns, b.columns), intersect(a.rows, b.rows)}; }

// The rows from the topmost area's first to the lowest one's last; the areas
// are not empty, and there is at least one.
inline Span rowsSpanned(std::span<const Area> areas) {
  Span rows = areas.front().rows;
  for (const Area& area : areas) rows = {std::min(rows.first, area.rows.first), std::max(rows.last, area.rows.last)};
  return rows;
}

}  // namespace foundation
