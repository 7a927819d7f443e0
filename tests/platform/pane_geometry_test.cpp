/*
 * Feeds a table of pane sizes, picture sizes and settings to paneGeometry and checks the pane size
 * and picture rectangle that come back. No widget is created, so the arithmetic is tested apart
 * from any painting. A row passes through one parameterised test, which turns the results and the
 * wanted values into text before comparing them.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/pane_geometry.h"

namespace {

using platform::PaneSettings;

struct GeometryCase {
  const char* name;
  QSize pane;
  QSize picture;
  bool scalable;  // false: an icon
  PaneSettings settings;
  // Differs from the pane passed in only in rows with autoSize on.
  QSize wantPane;
  // Relative to the pane's top left corner and not clipped to the pane: a 50 x 40 picture centred
  // in 30 x 20 starts at (30 - 50) / 2 = -10 and (20 - 40) / 2 = -10.
  QRect wantPicture;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GeometryCase.
void PrintTo(const GeometryCase& c, std::ostream* out) { *out << c.name; }

// Sizes and rectangles as text, so a failure reads as numbers.
std::string describe(QSize size) { return std::to_string(size.width()) + " x " + std::to_string(size.height()); }
std::string describe(QRect rect) {
  return "(" + std::to_string(rect.x()) + ", " + std::to_string(rect.y()) + ") " + describe(rect.size());
}

constexpr PaneSettings actualSize{};
constexpr PaneSettings stretched{.stretch = true};
constexpr PaneSettings proportional{.proportional = true};
constexpr PaneSettings stretchedProportional{.stretch = true, .proportional = true};
constexpr PaneSettings centred{.center = true};
// With autoSize the pane takes the picture's size first, which leaves the other three settings
// nothing to scale or move.
constexpr PaneSettings everything{.autoSize = true, .stretch = true, .proportional = true, .center = true};

// Proportional rows take the smaller of the two ratios: 200 x 100 in 50 x 50 gives 1/4, so 50 x
// 25. Centring that leaves 25 spare rows, and the half is rounded down to 12. In the row with
// large sides, 30000 * 100000 is 3,000,000,000, more than a signed 32-bit int holds.
const GeometryCase geometryCases[] = {
    {"actual_size_from_the_top_left", {40, 30}, {10, 10}, true, actualSize, {40, 30}, {0, 0, 10, 10}},
    {"larger_picture_at_actual_size_runs_past_the_edges", {30, 20}, {50, 40}, true, actualSize, {30, 20}, {0, 0, 50, 40}},
    {"stretch_fills_the_pane_both_ways", {329, 297}, {640, 480}, true, stretched, {329, 297}, {0, 0, 329, 297}},
    {"stretch_grows_a_small_picture", {329, 297}, {10, 5}, true, stretched, {329, 297}, {0, 0, 329, 297}},
    {"proportional_stretch_of_a_wide_picture", {50, 50}, {200, 100}, true, stretchedProportional, {50, 50}, {0, 0, 50, 25}},
    {"proportional_stretch_of_a_tall_picture", {50, 50}, {100, 200}, true, stretchedProportional, {50, 50}, {0, 0, 25, 50}},
    {"proportional_stretch_grows_a_small_picture", {50, 50}, {10, 5}, true, stretchedProportional, {50, 50}, {0, 0, 50, 25}},
    {"proportional_shrinks_a_larger_picture", {50, 50}, {200, 100}, true, proportional, {50, 50}, {0, 0, 50, 25}},
    {"proportional_keeps_a_smaller_picture", {50, 50}, {10, 5}, true, proportional, {50, 50}, {0, 0, 10, 5}},
    {"proportional_sides_beyond_32_bit_products", {30000, 30000}, {100000, 90000}, true, proportional, {30000, 30000}, {0, 0, 30000, 27000}},
    {"center_at_actual_size", {40, 30}, {10, 10}, true, centred, {40, 30}, {15, 10, 10, 10}},
    {"center_of_a_larger_picture_cuts_all_sides", {30, 20}, {50, 40}, true, centred, {30, 20}, {-10, -10, 50, 40}},
    {"center_with_proportional_stretch", {50, 50}, {200, 100}, true, PaneSettings{.stretch = true, .proportional = true, .center = true}, {50, 50}, {0, 12, 50, 25}},
    {"icon_stays_at_its_own_size_top_left", {40, 30}, {16, 16}, false, PaneSettings{.stretch = true, .proportional = true, .center = true}, {40, 30}, {0, 0, 16, 16}},
    {"icon_larger_than_the_pane_is_not_shrunk", {10, 10}, {32, 32}, false, proportional, {10, 10}, {0, 0, 32, 32}},
    {"auto_size_takes_the_pictures_size", {329, 297}, {10, 7}, true, everything, {10, 7}, {0, 0, 10, 7}},
    {"auto_size_of_a_wide_picture", {329, 297}, {2000, 3}, true, PaneSettings{.autoSize = true}, {2000, 3}, {0, 0, 2000, 3}},
    {"auto_size_of_an_icon", {329, 297}, {16, 16}, false, everything, {16, 16}, {0, 0, 16, 16}},
    {"auto_size_of_no_picture_is_empty", {329, 297}, {0, 0}, true, everything, {0, 0}, {0, 0, 0, 0}},
};

class PaneGeometryTable : public testing::TestWithParam<GeometryCase> {};

TEST_P(PaneGeometryTable, PlacesThePicture) {
  const GeometryCase& c = GetParam();
  const platform::PaneGeometry got = platform::paneGeometry(c.pane, c.picture, c.scalable, c.settings);
  EXPECT_EQ(describe(got.pane), describe(c.wantPane));
  EXPECT_EQ(describe(got.picture), describe(c.wantPicture));
}

// Row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PaneGeometryTable, testing::ValuesIn(geometryCases),
                         [](const testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

}  // namespace
