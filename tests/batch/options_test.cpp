// The command line: what it refuses, sizes, and how its values replace the
// settings file's.
#include <gtest/gtest.h>

#include <sstream>

#include "batch/batch_options.h"

namespace {

using batch::Options;
using batch::parseOptions;

// Checks the command line in two steps: parseOptions turns a list of words into Options or throws
// UsageError, and effectiveSettings lays those options over the values of a settings file. The
// BatchSettings tests run their lines through the parser as well, so a change in parsing can make
// them fail too. Lines are written as one text and cut by split at white space. That can give
// neither an empty word nor one with a space in it, so a test that needs an empty or unusual word
// builds its vector by hand.
std::vector<std::string> split(const char* line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST(BatchOptions, ReadsEveryOptionInBothForms) {
  // --white-objects takes no value, so "scans" after it is an input. The bare "--" ends the
  // options, which makes "--odd.bmp" an input in spite of its dashes.
  const Options o = parseOptions(split(
      "--settings page1.json --out=done --grid auto --overwrite --jobs 3 --memory 2G --level1 $96 "
      "--level2=-4 --per-mille 250 --region 0,1,300,200 --white-objects scans -- --odd.bmp"));
  EXPECT_EQ(o.settingsFile, "page1.json");
  EXPECT_EQ(o.outFolder, "done");
  EXPECT_EQ(o.grid, settings::GridUse::Auto);
  EXPECT_TRUE(o.overwrite);
  EXPECT_EQ(o.jobs, 3);
  // 2G is 2147483648, one more than a signed 32-bit integer holds, so the shift has to start from
  // a 64-bit value.
  EXPECT_EQ(o.memory, std::int64_t{2} << 30);
  // Levels, per mille and region are kept as the text that was typed, "$" and sign included; the
  // parser does not turn them into numbers.
  EXPECT_EQ(o.level1, "$96");
  EXPECT_EQ(o.level2, "-4");
  EXPECT_EQ(o.perMille, "250");
  EXPECT_EQ(o.region, (std::array<std::string, 4>{"0", "1", "300", "200"}));
  EXPECT_EQ(o.paper, batch::whitePaper);
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"scans", "--odd.bmp"}));
}

TEST(BatchOptions, FormatIsGroup4TiffUnlessGiven) {
  EXPECT_EQ(parseOptions(split("--level1 128 --out done a.png")).format, batch::ResultFormat::Tiff);
  EXPECT_EQ(parseOptions(split("--level1 128 --out done --format bmp a.png")).format, batch::ResultFormat::Bmp);
  EXPECT_EQ(parseOptions(split("--level1 128 --out done --format tiff a.png")).format, batch::ResultFormat::Tiff);
  EXPECT_EQ(parseOptions(split("--level1 128 --out done --format=png a.png")).format, batch::ResultFormat::Png);
  // A repeated option is not an error: the later value replaces the earlier one.
  EXPECT_EQ(parseOptions(split("--level1 128 --out done --format png --format bmp a.png")).format,
            batch::ResultFormat::Bmp);
}

TEST(BatchOptions, ReportAndSample) {
  const batch::Options options = parseOptions(split("--level1 128 --out done --report r/ --sample 12 a.png"));
  EXPECT_EQ(options.reportFolder, "r/");
  EXPECT_EQ(options.sample, 12u);
  EXPECT_EQ(parseOptions(split("--level1 128 --out done --report=r a.png")).reportFolder, "r");
  // 0 means that no sample was asked for. An explicit "--sample 0" is refused below, so the two
  // cannot be confused.
  EXPECT_EQ(parseOptions(split("--level1 128 --out done a.png")).sample, 0u);
  EXPECT_THROW(parseOptions(std::vector<std::string>{"--level1", "1", "--report", "", "--out", "d", "a.png"}), batch::UsageError);
}

TEST(BatchOptions, HelpAndVersionNeedNothingElse) {
  EXPECT_TRUE(parseOptions(split("--help")).help);
  // Neither an output folder nor a picture is named here, so the check for required options must
  // not run once help or version is asked for.
  EXPECT_TRUE(parseOptions(split("--jobs 2 --version")).version);
}

TEST(BatchOptions, RefusesWhatCannotRun) {
  const char* const lines[] = {
      "a.bmp",                                        // no --out
      "--out done",                                   // no pictures
      "--out done --whole-picture --region 1,1,9,9 a.bmp",
      "--out done --grid random a.bmp",
      "--out done --jobs -1 a.bmp",
      "--out done --jobs many a.bmp",
      "--out done --memory 0 a.bmp",
      "--out done --region 1,2,3 a.bmp",
      "--out done --colour a.bmp",
      "--out done --overwrite=yes a.bmp",
      "--out done a.bmp --level1",
      "--out done a.bmp",                             // neither settings nor a level
      "--out done --level2 100 --per-mille 200 a.bmp",
      "--out done --level1 128 --format gif a.bmp",
      "--out done --level1 128 --format TIFF a.bmp",
      "--out done --level1 128 --paper grey a.bmp",
      "--out done --level1 128 --paper White a.bmp",
      "--out done --level1 128 --paper a.bmp",        // "a.bmp" is no colour, and then no pictures
      "--out done --level1 128 --dry-run=yes a.bmp",
      "--out done --grid auto a.bmp",                 // the analysis needs a level
      "--out done --level1 128 --sample 0 a.bmp",
      "--out done --level1 128 --sample -2 a.bmp",
      "--out done --level1 128 --sample some a.bmp",
      "--out done --level1 128 --report r --dry-run a.bmp",  // a dry run writes nothing
      "--out done --level1 1 -0 a.bmp",               // -0 says how a list's names end: no list
      "--out done --level1 1 --files-from= a.bmp",
      "--out done --level1 1 --shard 0/3 a.bmp",
      "--out done --level1 1 --shard 4/3 a.bmp",
      "--out done --level1 1 --shard 1/0 a.bmp",
      "--out done --level1 1 --shard 3 a.bmp",
      "--out done --level1 1 --shard 1/ a.bmp",
      "--out done --level1 1 --shard /3 a.bmp",
      "--out done --level1 1 --shard 1/3/5 a.bmp",
      "--out done --level1 1 --shard 1.5/3 a.bmp",
  };
  for (const char* line : lines) {
    // The type of the exception is what counts here, not its text; the streamed line tells which
    // entry of the table was accepted.
    EXPECT_THROW(parseOptions(split(line)), batch::UsageError) << line;
  }
  // "--settings $SETTINGS" with the variable unset or empty.
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"--settings", "", "--out", "done", "a.bmp"},
        std::vector<std::string>{"--settings=", "--level1", "150", "--out", "done", "a.bmp"}}) {
    // An empty value counts as an error rather than as an option not given, even when --level1
    // alone would be enough to run, as in the second line.
    EXPECT_THROW(parseOptions(line), batch::UsageError) << testing::PrintToString(line);
  }
}

// A list may give every picture; -0 before "--" is its separator's flag.
TEST(BatchOptions, AListAndAShare) {
  // With --files-from the inputs may stay empty, which is otherwise refused. The "-" is stored as
  // it stands, and is taken as the option's value although it begins with a dash.
  Options o = parseOptions(split("--level1 1 --out o --files-from - -0 --shard 2/5"));
  EXPECT_EQ(o.filesFrom, "-");
  EXPECT_TRUE(o.nulSeparated);
  EXPECT_EQ(o.shard.index, 2);
  EXPECT_EQ(o.shard.count, 5);
  EXPECT_TRUE(o.inputs.empty());
  // The "-0" after "--" is a picture's name, so the flag stays off. Shares count from 1 up to and
  // including the count: 5/5 is the last one, while 0/3 and 4/3 are refused above.
  o = parseOptions(split("--level1 1 --out o --files-from=list.txt --shard=5/5 a -- -0"));
  EXPECT_EQ(o.filesFrom, "list.txt");
  EXPECT_FALSE(o.nulSeparated);
  EXPECT_EQ(o.shard.index, 5);
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"a", "-0"}));
  const Options whole = parseOptions(split("--level1 1 --out o a"));
  // Without --shard the run is share 1 of 1, that is all the pictures, so code that uses the share
  // needs no special case.
  EXPECT_EQ(whole.shard.index, 1);
  EXPECT_EQ(whole.shard.count, 1);
}

TEST(BatchOptions, ASettingsFileOrALevelOneIsEnough) {
  EXPECT_EQ(parseOptions(split("--settings s.json --out done a.bmp")).settingsFile, "s.json");
  EXPECT_EQ(parseOptions(split("--level1 150 --out done a.bmp")).level1, "150");
  // Each page's own levels need neither.
  EXPECT_EQ(parseOptions(split("--grid otsu --out done a.bmp")).grid, settings::GridUse::Otsu);
}

TEST(BatchOptions, PaperRecursiveAndDryRun) {
  // The colour is optional so that "not given" stays apart from black and white; effectiveSettings
  // needs the difference to decide whether a settings file's colour holds.
  const std::pair<const char*, std::optional<std::int32_t>> papers[] = {
      {"--level1 1 --out o a", std::nullopt},
      {"--level1 1 --out o --paper white a", batch::whitePaper},
      {"--level1 1 --out o --paper=black a", batch::blackPaper},
      {"--level1 1 --out o --white-objects a", batch::whitePaper},
      {"--level1 1 --out o --white-objects --paper black a", batch::blackPaper},  // the last one holds
  };
  for (const auto& [line, paper] : papers) EXPECT_EQ(parseOptions(split(line)).paper, paper) << line;
  const Options o = parseOptions(split("--level1 1 --out o --recursive --dry-run a"));
  EXPECT_TRUE(o.recursive);
  EXPECT_TRUE(o.dryRun);
  const Options plain = parseOptions(split("--level1 1 --out o a"));
  EXPECT_FALSE(plain.recursive);
  EXPECT_FALSE(plain.dryRun);
}

// Names are bytes: neither the inputs nor the folder need be UTF-8.
TEST(BatchOptions, NamesKeepTheirBytes) {
  // A lone \xe9 followed by "r" or "." is not valid UTF-8, so a round trip through a decoded
  // string could change these names. The same letters also end the hex escape, which would
  // otherwise take in further hex digits.
  const Options o = parseOptions({"--level1", "1", "--out", "f\xe9rtig", "caf\xe9.bmp", ":x.bmp"});
  EXPECT_EQ(o.outFolder, std::string("f\xe9rtig"));
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"caf\xe9.bmp", ":x.bmp"}));
}

// What a usage message quotes from the command line is cut short and keeps
// to one line.
TEST(BatchOptions, MessagesQuoteTextsShortAndOnOneLine) {
  const std::string huge(1 << 20, 'x');
  // The text is cut after 60 characters, with the dots outside the closing quote to show that more
  // followed. A line break comes out as a backslash and an "n", so the message stays on one line.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--out", "o", "--level1", "1", "--jobs", huge, "a"},
       "--jobs needs a whole number, 0 or more, not \"" + std::string(60, 'x') + "\"..."},
      {{"--out", "o", "--level1", "1", "--grid", "fix\ned", "a"}, "--grid is fixed, auto or otsu, not \"fix\\ned\""},
      {{"--out", "o", "--level1", "1", "--colour\n", "a"}, "unknown option \"--colour\\n\""},
  };
  for (const auto& [line, message] : cases) {
    try {
      parseOptions(line);
      // Reached only when nothing was thrown. ADD_FAILURE records the failure and lets the loop go
      // on to the next case.
      ADD_FAILURE() << message << ": accepted";
    } catch (const batch::UsageError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

TEST(BatchOptions, SizesTakeBinarySuffixesInEitherCase) {
  EXPECT_EQ(batch::parseSize("512"), 512);
  EXPECT_EQ(batch::parseSize("64K"), 64 << 10);
  EXPECT_EQ(batch::parseSize("300m"), std::int64_t{300} << 20);
  EXPECT_EQ(batch::parseSize("2g"), std::int64_t{2} << 30);
  // The size must be whole digits, above zero, with at most one known suffix; a plus sign is
  // refused like a minus. The last text has good form but is about 1.07e20 bytes, beyond the
  // 9.2e18 a signed 64-bit integer holds, so the multiplication must be checked for overflow.
  for (const char* bad : {"", "0", "-1G", "+5M", "1.5G", "12X", "G", "99999999999G"}) {
    EXPECT_THROW(batch::parseSize(bad), batch::UsageError) << bad;
  }
}

// The starting point for the override tests. Its values differ from those that the tests put on
// the command line, so a result shows which side it came from; the object colour is 0 so that a
// change to white can be seen.
settings::Settings fileSettings() {
  settings::Settings s;
  s.x1 = "5";
  s.y1 = "6";
  s.x2 = "100";
  s.y2 = "90";
  s.level1 = "150";
  s.level2 = "99";
  s.perMille = "300";
  s.objectColour = 0;
  return s;
}

// The window reads every text by its number rule without a word; the batch
// names once each text that rule reads only in part or not at all.
TEST(BatchSettings, TextsThatAreNotNumbersAreNamedWithWhatTheyAreReadAs) {
  settings::Settings s = fileSettings();
  s.level1 = "abc";
  s.x2 = "12a";
  s.viewX = "not used by the batch";
  s.grid.emplace();
  // Every cell gets a proper number first, so that the one changed next is the only cell to be
  // named.
  for (auto& row : *s.grid) row.fill("140");
  (*s.grid)[1][2] = "1.5";
  // The order is part of the check: fields first, then the grid. Index [1][2] is reported as row
  // 2, column 3, since the message counts from 1. viewX holds no number either but must not
  // appear.
  const std::vector<std::string> expected{
      "x2 \"12a\" is not a number; it is read as 12",
      "level1 \"abc\" is not a number; it is read as 0",
      "grid row 2, column 3 \"1.5\" is not a number; it is read as 1",
  };
  EXPECT_EQ(batch::notNumbers(s, settings::GridUse::Fixed), expected);
  // With the grid of each picture's own analysis, the file's grid is not used.
  EXPECT_EQ(batch::notNumbers(s, settings::GridUse::Auto), std::vector<std::string>(expected.begin(), expected.begin() + 2));
  EXPECT_EQ(batch::notNumbers(fileSettings(), settings::GridUse::Fixed), std::vector<std::string>{});
}

TEST(BatchSettings, LevelOneAloneLetsLevelTwoFollowIt) {
  // The file's level 2, "99", was chosen for its own level 1 of 150. It is cleared rather than
  // kept, so that level 2 follows the new 200.
  const settings::Settings s = batch::effectiveSettings(fileSettings(), parseOptions(split("--out o --level1 200 a")));
  EXPECT_EQ(s.level1, "200");
  EXPECT_EQ(s.level2, std::nullopt);
  const settings::Settings both =
      batch::effectiveSettings(fileSettings(), parseOptions(split("--out o --level1 200 --level2 7 a")));
  EXPECT_EQ(both.level2, "7");
  // The other way round nothing is cleared: a new level 2 leaves the file's level 1 in place.
  const settings::Settings second = batch::effectiveSettings(fileSettings(), parseOptions(split("--settings s.json --out o --level2 7 a")));
  EXPECT_EQ(second.level1, "150");
  EXPECT_EQ(second.level2, "7");
}

TEST(BatchSettings, RegionWholePictureObjectsAndPerMilleReplaceTheFiles) {
  // The whole structure is compared, so this also proves that what the options do not name, such
  // as levels 150 and 99, comes through unchanged.
  settings::Settings expected = fileSettings();
  expected.x1 = "1";
  expected.y1 = "1";
  expected.x2.reset();  // the open command sets them from the picture
  expected.y2.reset();
  expected.objectColour = 255;
  expected.perMille = "0";
  EXPECT_EQ(batch::effectiveSettings(fileSettings(),
                                     parseOptions(split("--settings s.json --out o --whole-picture --white-objects --per-mille 0 a"))),
            expected);

  // The four parts replace x1, y1, x2 and y2 in that order as plain text. Even "x10" passes,
  // because only the number of parts is checked at this point.
  const settings::Settings region =
      batch::effectiveSettings(fileSettings(), parseOptions(split("--settings s.json --out o --region -3,0,$FF,x10 a")));
  EXPECT_EQ(region.x1, "-3");
  EXPECT_EQ(region.y1, "0");
  EXPECT_EQ(region.x2, "$FF");
  EXPECT_EQ(region.y2, "x10");
  EXPECT_EQ(batch::effectiveSettings(fileSettings(), parseOptions(split("--settings s.json --out o a"))), fileSettings());
}

// Without a settings file the page is dark ink on white paper: what is at or
// above the level takes the object colour, so white. A settings file's
// colour holds, and one it does not give stays the window's start.
TEST(BatchSettings, PaperIsWhiteWithoutASettingsFileAndTheFilesOtherwise) {
  const settings::Settings none;
  // What decides is whether --settings was given, not whether a colour is present: the fifth case
  // names a file without a colour and stays empty, while the first has no file and becomes 255. An
  // explicit --paper or --white-objects wins over both.
  const struct {
    const char* line;
    settings::Settings file;
    std::optional<std::int32_t> colour;
  } cases[] = {
      {"--out o --level1 150 a", none, 255},
      {"--out o --grid otsu a", none, 255},
      {"--out o --level1 150 --paper black a", none, 0},
      {"--settings s.json --out o a", fileSettings(), 0},
      {"--settings s.json --out o a", none, std::nullopt},
      {"--settings s.json --out o --paper white a", fileSettings(), 255},
      {"--settings s.json --out o --white-objects a", fileSettings(), 255},
  };
  for (const auto& c : cases) EXPECT_EQ(batch::effectiveSettings(c.file, parseOptions(split(c.line))).objectColour, c.colour) << c.line;
}

}  // namespace

namespace {

TEST(BatchOptions, AutomaticLevelsFinerCellsAndTheSmoothThreshold) {
  const Options o = parseOptions(split("--grid otsu --cells=27 --smooth --level1 150 --out done a.bmp"));
  EXPECT_EQ(o.grid, settings::GridUse::Otsu);
  EXPECT_EQ(o.cells, 27);
  EXPECT_TRUE(o.smooth);
  const Options plain = parseOptions(split("--level1 150 --out done a.bmp"));
  EXPECT_EQ(plain.cells, 9);
  EXPECT_FALSE(plain.smooth);
  EXPECT_EQ(parseOptions(split("--grid auto --cells 1 --level1 150 --out done a.bmp")).cells, 1);
  EXPECT_EQ(parseOptions(split("--grid auto --cells 99 --level1 150 --out done a.bmp")).cells, 99);
  // 9 is also the default, so naming it beside a settings file is accepted, while 27 in the same
  // place is refused below.
  EXPECT_EQ(parseOptions(split("--cells 9 --settings s.json --out done a.bmp")).cells, 9) << "the settings' grid fits 9";

  // The accepted range is 1 to 99, so 0 and 100 are the nearest values outside it. Other counts
  // than 9 need auto or otsu, and grid names must be in lower case.
  const char* const refused[] = {
      "--grid otsu --cells 0 --level1 150 --out done a.bmp",
      "--grid otsu --cells 100 --level1 150 --out done a.bmp",
      "--grid otsu --cells 2x --level1 150 --out done a.bmp",
      "--grid otsu --cells -3 --level1 150 --out done a.bmp",
      "--cells 27 --settings s.json --out done a.bmp",
      "--grid fixed --cells 3 --level1 150 --out done a.bmp",
      "--grid otsu --smooth=yes --level1 150 --out done a.bmp",
      "--grid Otsu --level1 150 --out done a.bmp",
  };
  for (const char* line : refused) EXPECT_THROW(parseOptions(split(line)), batch::UsageError) << line;
}

}  // namespace
