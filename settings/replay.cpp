#include "settings/replay.h"

#include "segmentation/level_analysis.h"
#include "segmentation/object_colour.h"

namespace settings {

using segmentation::Field;

namespace {

struct FieldRole {
  std::optional<std::string> Settings::*member;
  Field field;
};
// In the order a person fills them in; level 2 after level 1, whose change
// handler overwrites it.
constexpr FieldRole fieldRoles[] = {
    {&Settings::x1, Field::X1},         {&Settings::y1, Field::Y1},
    {&Settings::x2, Field::X2},         {&Settings::y2, Field::Y2},
    {&Settings::perMille, Field::PerMille}, {&Settings::level1, Field::Level1},
    {&Settings::level2, Field::Level2},
};

}  // namespace

void applyFields(segmentation::Controls& form, const Settings& settings) {
  for (const FieldRole& role : fieldRoles) {
    if (const auto& text = settings.*role.member) form.setText(role.field, *text);
  }
}

void applyAnalysis(segmentation::Controls& form, const Settings& settings, GridUse grid) {
  if (settings.objectColour && *settings.objectColour != form.objectColour()) {
    segmentation::toggleObjectColour(form);
  }
  segmentation::runLevelAnalysis(form);
  if (grid != GridUse::Fixed || !settings.grid) return;
  for (int row = 1; row <= 9; ++row) {
    for (int column = 1; column <= 9; ++column) {
      form.setCellText(row, column, (*settings.grid)[row - 1][column - 1]);
    }
  }
}

Settings captureSettings(const segmentation::Controls& form) {
  Settings settings;
  for (const FieldRole& role : fieldRoles) settings.*role.member = form.text(role.field);
  settings.objectColour = form.objectColour();
  GridTexts grid;
  for (int row = 1; row <= 9; ++row) {
    for (int column = 1; column <= 9; ++column) grid[row - 1][column - 1] = form.cellText(row, column);
  }
  settings.grid = grid;
  return settings;
}

}  // namespace settings
