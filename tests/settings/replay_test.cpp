/*
 * Replays a Settings value onto a MemoryForm with applyFields and then applyAnalysis, and compares
 * the outcome with a form driven by direct calls or with the Settings themselves. formWith and
 * tuned give the tests a common starting form and a common set of values. Where logs are compared,
 * the order of the writes counts as much as the final state.
 */
#include "settings/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "segmentation/cell_edit.h"
#include "segmentation/level_analysis.h"
#include "tests/support/memory_form.h"
#include "segmentation/object_colour.h"

namespace {

using segmentation::Field;
using segmentation::MemoryForm;
using segmentation::MemoryPicture;
using settings::GridUse;
using settings::Settings;

// A 60 x 40 gradient, red rising to the right: cells differ in their counts.
MemoryPicture gradient() {
  // The low part is x * 4 + y: pixel (10, 5) gets 45, so its colour is 0x0040202D.
  MemoryPicture picture = MemoryPicture::bitmap(60, 40);
  for (std::int32_t y = 0; y < 40; ++y) {
    for (std::int32_t x = 0; x < 60; ++x) picture.setPixel(x, y, 0x00402000 | (x * 4 + y));
  }
  return picture;
}

// Handlers are connected first, so later text changes run them as in the window. The log is
// cleared last, so that a test sees only its own writes and not the set-up of X2 and Y2.
MemoryForm formWith(const MemoryPicture& source) {
  MemoryForm form;
  form.connectHandlers();
  form.source = source;
  form.work = source;
  form.setText(Field::X2, "60");
  form.setText(Field::Y2, "40");
  form.log.clear();
  return form;
}

// The leading space, the "$" and the "x300" are there to show that texts pass through unchanged:
// the capture test expects exactly these strings back.
Settings tuned() {
  Settings s;
  s.x1 = "2";
  s.y1 = " 3";
  s.x2 = "55";
  s.y2 = "$26";
  s.perMille = "400";
  s.level1 = "150";
  s.level2 = "90";
  s.objectColour = 255;
  settings::GridTexts grid;
  for (auto& row : grid) row.fill("150");
  grid[0][0] = "60";
  grid[8][8] = "x300";
  s.grid = grid;
  return s;
}

TEST(Replay, GivesWhatThePersonGetsByHand) {
  const Settings s = tuned();
  MemoryForm replayed = formWith(gradient());
  settings::applyFields(replayed, s);
  settings::applyAnalysis(replayed, s, GridUse::Fixed);

  MemoryForm byHand = formWith(gradient());
  // Level1 comes before Level2 because its change handler rewrites Level2; the other way round,
  // "90" would be lost.
  for (auto [field, text] : {std::pair{Field::X1, "2"}, {Field::Y1, " 3"}, {Field::X2, "55"}, {Field::Y2, "$26"},
                             {Field::PerMille, "400"}, {Field::Level1, "150"}, {Field::Level2, "90"}}) {
    byHand.setText(field, text);
  }
  // The form starts with object 0, so one toggle gives 255.
  segmentation::toggleObjectColour(byHand);
  segmentation::runLevelAnalysis(byHand);
  for (int row = 1; row <= 9; ++row) {
    // Cells count from 1 and the array from 0: cell (1,1) takes grid[0][0], "60".
    for (int column = 1; column <= 9; ++column) byHand.setCellText(row, column, (*s.grid)[row - 1][column - 1]);
  }

  EXPECT_EQ(replayed.log, byHand.log);
  EXPECT_EQ(replayed.work, byHand.work);
  EXPECT_EQ(replayed.fields, byHand.fields);
  EXPECT_EQ(replayed.grid, byHand.grid);
  EXPECT_EQ(replayed.object, 255);
}

TEST(Replay, LevelTwoFollowsLevelOneWhenLeftOut) {
  Settings s;
  s.level1 = "100";
  MemoryForm form = formWith(gradient());
  // With "7" in place beforehand, the expected 80 can only come from the handler that level 1's
  // change to 100 runs.
  form.setText(Field::Level2, "7");
  settings::applyFields(form, s);
  EXPECT_EQ(form.text(Field::Level2), "80");
}

TEST(Replay, PressesColourOnlyWhenItDiffers) {
  for (std::int32_t current : {0, 255}) {
    for (std::int32_t wanted : {0, 255}) {
      MemoryForm form = formWith(gradient());
      form.object = current;
      Settings s;
      s.objectColour = wanted;
      settings::applyAnalysis(form, s, GridUse::Fixed);
      EXPECT_EQ(form.object, wanted);
      // Counts log lines that begin with "object=": 0 -> 0 must leave none, 0 -> 255 exactly one.
      EXPECT_EQ(std::count_if(form.log.begin(), form.log.end(), [](const auto& line) { return line.rfind("object=", 0) == 0; }),
                current == wanted ? 0 : 1)
          << current << " -> " << wanted;
    }
  }
}

TEST(Replay, AutoGridKeepsTheAnalysisLevels) {
  const Settings s = tuned();
  MemoryForm form = formWith(gradient());
  settings::applyFields(form, s);
  settings::applyAnalysis(form, s, GridUse::Auto);

  MemoryForm analysed = formWith(gradient());
  settings::applyFields(analysed, s);
  segmentation::toggleObjectColour(analysed);
  segmentation::runLevelAnalysis(analysed);
  EXPECT_EQ(form.grid, analysed.grid);
  EXPECT_EQ(form.work, analysed.work);
  // Guards the test itself: if the analysis happened to give the grid in the settings, Auto and
  // Fixed could not be told apart.
  EXPECT_NE(form.grid, *s.grid);
}

TEST(Replay, AbsentValuesLeaveTheFormAsItIs) {
  MemoryForm form = formWith(gradient());
  const auto fieldsBefore = form.fields;
  settings::applyFields(form, Settings{});
  EXPECT_EQ(form.fields, fieldsBefore);
  EXPECT_TRUE(form.log.empty());
}

TEST(Replay, AnalysisErrorEndsTheReplay) {
  MemoryForm form = formWith(gradient());
  // A source that is no bitmap makes sourcePixels throw, which must reach the caller before the
  // fixed grid is written.
  form.source = MemoryPicture::notBitmap();
  const Settings s = tuned();
  settings::applyFields(form, s);
  EXPECT_ANY_THROW(settings::applyAnalysis(form, s, GridUse::Fixed));
  EXPECT_EQ(form.armed, 0);
  EXPECT_NE(form.grid, *s.grid);
}

TEST(Replay, CaptureGivesBackWhatWasApplied) {
  const Settings s = tuned();
  MemoryForm form = formWith(gradient());
  settings::applyFields(form, s);
  settings::applyAnalysis(form, s, GridUse::Fixed);
  Settings captured = settings::captureSettings(form);
  EXPECT_EQ(captured, s);
}

}  // namespace
