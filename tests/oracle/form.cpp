/*
 * Words the first difference between an expected and an actual form, so that a failed test says
 * what is wrong. The Form comparison goes from the texts to the grid, the two tags and the
 * pictures, and stops at the first mismatch; pictures go to the other overload, whose sentence
 * gets the picture's name in front. An empty string means equal.
 */
#include "tests/oracle/form.h"

namespace oracle {

namespace {

std::string kindName(Picture::Kind kind) {
  switch (kind) {
    case Picture::Kind::Empty: return "empty";
    case Picture::Kind::Bitmap: return "a bitmap";
    case Picture::Kind::NotBitmap: return "not a bitmap";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so compilers can
  // warn when a kind is added.
  return "?";
}

// Six digits from the highest four bits down, in the stored blue, green, red order: pure red,
// 0x0000FF, gives "0000ff".
std::string hex(Colour colour) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int shift = 20; shift >= 0; shift -= 4) text += digits[(colour >> shift) & 15];
  return text;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string firstDifference(const Picture& expected, const Picture& actual) {
  if (expected.kind() != actual.kind())
    return "is " + kindName(actual.kind()) + ", expected " + kindName(expected.kind());
  // Sizes must agree before the pixels are compared, since the loops below use the expected size
  // for both pictures.
  if (expected.width() != actual.width() || expected.height() != actual.height()) {
    return "is " + std::to_string(actual.width()) + " x " + std::to_string(actual.height()) + ", expected " +
           std::to_string(expected.width()) + " x " + std::to_string(expected.height());
  }
  for (std::int32_t y = 0; y < expected.height(); ++y) {
    for (std::int32_t x = 0; x < expected.width(); ++x) {
      if (expected.pixel(x, y) != actual.pixel(x, y)) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + hex(actual.pixel(x, y)) +
               ", expected " + hex(expected.pixel(x, y));
      }
    }
  }
  return {};
}

std::string firstDifference(const Form& expected, const Form& actual) {
  // Pointers to members let one loop compare and name the fields. The order here decides which
  // difference is reported, and a new text field needs its own row.
  const struct {
    const char* name;
    const std::string Form::*text;
  } fields[] = {{"x1", &Form::x1},
                {"y1", &Form::y1},
                {"x2", &Form::x2},
                {"y2", &Form::y2},
                {"level 1", &Form::level1},
                {"level 2", &Form::level2},
                {"per-mille", &Form::perMille},
                {"largest count", &Form::largestCount},
                {"limit", &Form::limit}};
  for (const auto& field : fields) {
    if (expected.*field.text != actual.*field.text) {
      return std::string(field.name) + " is " + quoted(actual.*field.text) + ", expected " +
             quoted(expected.*field.text);
    }
  }
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 9; ++c) {
      if (expected.grid[r][c] != actual.grid[r][c]) {
        // Indices count from 0 but the message from 1, so grid[0][8] is reported as cell (1, 9).
        return "grid cell (" + std::to_string(r + 1) + ", " + std::to_string(c + 1) + ") is " +
               quoted(actual.grid[r][c]) + ", expected " + quoted(expected.grid[r][c]);
      }
    }
  }
  if (expected.armedFlag != actual.armedFlag) {
    return "armed flag is " + std::to_string(actual.armedFlag) + ", expected " + std::to_string(expected.armedFlag);
  }
  if (expected.objectColour != actual.objectColour) {
    return "object colour is " + std::to_string(actual.objectColour) + ", expected " +
           std::to_string(expected.objectColour);
  }
  const struct {
    const char* name;
    const Picture Form::*picture;
  } pictures[] = {{"source", &Form::source}, {"work", &Form::work}, {"view", &Form::view}};
  for (const auto& picture : pictures) {
    const std::string difference = firstDifference(expected.*picture.picture, actual.*picture.picture);
    if (!difference.empty()) return std::string(picture.name) + " picture " + difference;
  }
  return {};
}

}  // namespace oracle
