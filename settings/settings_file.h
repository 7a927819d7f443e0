#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "segmentation/controls.h"

namespace settings {

// The level grid's texts, [row - 1][column - 1].
using GridTexts = std::array<std::array<std::string, 9>, 9>;

// A settings file: the texts of the window's fields as the window holds them
// (UTF-8), the object colour and the level grid. A value that is absent is
// not applied.
struct Settings {
  std::optional<std::string> x1, y1, x2, y2;
  std::optional<std::string> level1, level2, perMille;
  std::optional<std::string> viewX, viewY;
  std::optional<std::int32_t> objectColour;  // 0 or 255
  std::optional<GridTexts> grid;
  // The size of the picture the settings were saved with: a region set on one
  // size of page covers another part of a page of another size.
  std::optional<std::int32_t> pictureWidth, pictureHeight;  // 1 or more

  bool operator==(const Settings&) const = default;
};

// The settings' field texts: each one's key in the file, its place in
// Settings and, where the segmentation commands have it, the window's field.
// In the order a person fills them in: level 2 after level 1, whose change
// handler overwrites it; the view position, which only the window has, last.
struct FieldText {
  const char* key;
  std::optional<std::string> Settings::*member;
  std::optional<segmentation::Field> field;
};
inline constexpr FieldText fieldTexts[] = {
    {"x1", &Settings::x1, segmentation::Field::X1},
    {"y1", &Settings::y1, segmentation::Field::Y1},
    {"x2", &Settings::x2, segmentation::Field::X2},
    {"y2", &Settings::y2, segmentation::Field::Y2},
    {"per_mille", &Settings::perMille, segmentation::Field::PerMille},
    {"level1", &Settings::level1, segmentation::Field::Level1},
    {"level2", &Settings::level2, segmentation::Field::Level2},
    {"view_x", &Settings::viewX, std::nullopt},
    {"view_y", &Settings::viewY, std::nullopt},
};

// A settings file that cannot be used; the message names the offending key.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr char formatName[] = "morvask55-settings";
inline constexpr int currentVersion = 1;

// Parses a settings file's bytes. Field values and grid cells are strings or
// JSON integers within the 32-bit signed range, taken as their decimal text.
// Throws SettingsError for anything else: invalid JSON (control characters
// inside strings and a key given twice included), another "format", a
// "version" other than 1, a key it does not know, a value of another type or
// range, a grid that is not 9 x 9.
Settings parseSettings(std::string_view json);

// Reads and parses the settings file that the system's bytes `fileName`
// name. Throws the picture files' "Cannot open file" error, their too-large
// error for a file far above any settings file, or SettingsError.
Settings readSettingsFile(const std::string& fileName);

// The settings as a JSON document (UTF-8, indented), every present value as a
// string except the object colour.
std::string formatSettings(const Settings& settings);

}  // namespace settings
