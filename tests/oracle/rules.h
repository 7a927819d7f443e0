#pragma once

// The thresholding rules worked out one pixel at a time, in the order of their
// steps, for tests to compare the program with. Slow and plain on purpose: it
// shares no code with the program, not even the number reader.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/oracle/form.h"

namespace oracle {

inline constexpr const char* notBitmapMessage = "Can only modify an image if it contains a bitmap";

// Thrown by the first pixel access to a picture that is not a bitmap.
struct NotBitmap : std::runtime_error {
  NotBitmap() : std::runtime_error(notBitmapMessage) {}
};

// A field's text as a 32-bit number, and a number as a field's text.
std::int32_t readNumber(std::string_view text);
std::string writeNumber(std::int32_t value);

// The binarization of the inclusive rectangle x1..x2, y1..y2 of the source
// picture into the work picture at `level`, in the current object colour.
void binarize(Form& form, std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2, std::int32_t level);

// The working values of one level analysis, for tests that check their own
// fixtures: counts[row - 1][column - 1] after the first pass, and which cells
// were weak (binarized again at level 2).
struct AnalysisValues {
  std::array<std::array<std::int32_t, 9>, 9> counts{};
  std::int32_t largest = 0;
  std::int32_t limit = 0;
  std::array<std::array<bool, 9>, 9> weak{};
};

// "уровень": the level analysis. Throws NotBitmap where a pixel access fails;
// what it changed up to there stays changed.
AnalysisValues analyseLevels(Form& form);

// The change of level 1: level 2 := level 1 less a fifth of it, at least 0.
void followLevel1(Form& form);

// The change of the grid field of cell (row, column), both 1..9.
void editCell(Form& form, int row, int column);

// "ч/б": the object colour switches between 0 and 255.
void switchObjectColour(Form& form);

}  // namespace oracle
