#pragma once

#include "segmentation/controls.h"
#include "settings/settings_file.h"

namespace settings {

// Applying settings replays what a person would do by hand, so every rule of
// the commands holds and their errors are the ones those steps give. Each
// present value is set once, as a paste would, so its change handler runs once
// (and not at all when the field already holds that text).

// Sets x1, y1, x2, y2, the per-mille, level 1 (whose change handler sets
// level 2), then level 2.
void applyFields(segmentation::Controls& form, const Settings& settings);

// Presses "ч/б" once if the settings' object colour differs from the form's.
void applyObjectColour(segmentation::Controls& form, const Settings& settings);

// Fixed: the settings' grid levels; Auto: the grid the analysis leaves;
// Otsu: each cell's automatic level, as the window's "авто" types it.
enum class GridUse { Fixed, Auto, Otsu };

// applyObjectColour, then presses "уровень", then with GridUse::Fixed types each of the settings' grid
// levels into its field (a cell edit runs where the text differs), and with
// GridUse::Otsu each cell's automatic level. A form with a finer grid, of
// cellsPerSide cells a side, takes no settings' grid.
void applyAnalysis(segmentation::Controls& form, const Settings& settings, GridUse grid, int cellsPerSide = 9);

// The settings the form holds now: its fields, object colour and grid (no
// view position, which only the window has).
Settings captureSettings(const segmentation::Controls& form);

}  // namespace settings
