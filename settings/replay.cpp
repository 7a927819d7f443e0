/*
 * Moves settings into a form through its setters and commands, and reads them back out. The table
 * fieldTexts drives the text fields in both directions, its order being the order of setting.
 * applyAnalysis sets no text fields, so applyFields has to come first where the analysis should
 * use the settings' region.
 */
#include "settings/replay.h"

#include "segmentation/automatic_levels.h"
#include "segmentation/level_analysis.h"
#include "segmentation/object_colour.h"

namespace settings {

void applyFields(segmentation::Controls& form, const Settings& settings) {
  for (const FieldText& entry : fieldTexts) {
    const auto& text = settings.*entry.member;
    if (entry.field && text) form.setText(*entry.field, *text);
  }
}

void applyObjectColour(segmentation::Controls& form, const Settings& settings) {
  if (settings.objectColour && *settings.objectColour != form.objectColour()) {
    segmentation::toggleObjectColour(form);
  }
}

void applyAnalysis(segmentation::Controls& form, const Settings& settings, GridUse grid, int cellsPerSide) {
  applyObjectColour(form, settings);
  segmentation::runLevelAnalysis(form, cellsPerSide);
  if (grid == GridUse::Otsu) segmentation::typeAutomaticLevels(form, cellsPerSide);
  // The grid is typed last because the analysis fills the cells itself; without a stored grid, its
  // levels stay.
  if (grid != GridUse::Fixed || !settings.grid || cellsPerSide != 9) return;
  for (int row = 1; row <= 9; ++row) {
    for (int column = 1; column <= 9; ++column) {
      form.setCellText(row, column, (*settings.grid)[row - 1][column - 1]);
    }
  }
}

Settings captureSettings(const segmentation::Controls& form) {
  Settings settings;
  for (const FieldText& entry : fieldTexts) {
    // An empty text is stored as present, so applying these settings later clears that field
    // instead of skipping it.
    if (entry.field) settings.*entry.member = form.text(*entry.field);
  }
  settings.objectColour = form.objectColour();
  GridTexts grid;
  for (int row = 1; row <= 9; ++row) {
    for (int column = 1; column <= 9; ++column) grid[row - 1][column - 1] = form.cellText(row, column);
  }
  settings.grid = grid;
  return settings;
}

}  // namespace settings
