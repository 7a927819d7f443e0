#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tests/support/memory_form.h"

namespace oracle {

// The plain picture of a pane (nothing, a bitmap, or another kind whose
// pixels cannot be reached), holding 0x00BBGGRR colours; -1 reads outside it.
using Picture = segmentation::MemoryPicture;
using Colour = foundation::Colour;
inline constexpr Colour invalidColour = -1;
inline constexpr Colour white = 0x00FFFFFF;

struct PaneSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const PaneSize&) const = default;
};

// Everything of the window that binarization, the level analysis and the cell
// edits read or write: the fields' texts, the two tags and the three panes.
struct Form {
  std::string x1 = "1", y1 = "1", x2 = "0", y2 = "0";
  std::string level1 = "0", level2 = "0", perMille = "300";
  std::string largestCount = "0", limit = "0";     // hidden fields
  std::array<std::array<std::string, 9>, 9> grid;  // [row - 1][column - 1]
  std::int32_t armedFlag = 0;
  std::int32_t objectColour = 0;
  Picture source, work, view;
  PaneSize sourcePane, workPane, viewPane;  // an empty picture becomes a white bitmap of its pane's size

  bool operator==(const Form&) const = default;
};

// The first thing in which two forms differ, in words ("" when there is none):
// a field with both texts, a tag, or a picture's kind, size or pixel. Pane
// sizes are left out: they only say what an empty picture becomes.
std::string firstDifference(const Form& expected, const Form& actual);
std::string firstDifference(const Picture& expected, const Picture& actual);

}  // namespace oracle
