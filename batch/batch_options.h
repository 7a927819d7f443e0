#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/job_plan.h"
#include "settings/replay.h"
#include "settings/settings_file.h"

namespace batch {

// A command line that cannot be run; the message says what is wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The object colours that give white paper (what is at or above the level
// turns white, the ink below it black) and black paper.
inline constexpr std::int32_t whitePaper = 255;
inline constexpr std::int32_t blackPaper = 0;

// What the command line asks for. Field values are texts, as a person would
// type them into the window. Names of pictures and folders are the bytes the
// system gave, whatever their encoding.
struct Options {
  bool help = false;
  bool version = false;

  std::string settingsFile;  // empty: none
  std::string outFolder;
  std::vector<std::string> inputs;  // files and folders, as given
  // A list of more, "-" for stdin; its names end with a NUL byte with -0.
  std::optional<std::string> filesFrom;
  bool nulSeparated = false;
  Shard shard;
  settings::GridUse grid = settings::GridUse::Fixed;
  int cells = 9;  // cells a side
  bool smooth = false;
  ResultFormat format = ResultFormat::Tiff;
  bool overwrite = false;
  bool recursive = false;
  bool dryRun = false;
  int jobs = 0;                         // 0: one per core
  std::optional<std::int64_t> memory;   // bytes; none: half the physical memory

  bool wholePicture = false;
  // The paper's colour in the results: the object colour, 255 for white
  // paper, 0 for black. None: the settings file's, or white without one.
  std::optional<std::int32_t> paper;
  std::optional<std::string> level1, level2, perMille;
  std::optional<std::array<std::string, 4>> region;  // x1, y1, x2, y2

  std::string reportFolder;  // --report: empty for none
  std::size_t sample = 0;    // --sample: 0 for every picture
};

// Parses the arguments after the program's name. Throws UsageError. With
// --help or --version nothing else is required; otherwise a settings file or
// a level 1 is, since without either every page would be binarized at the
// window's level 0, unless --grid otsu gives each page its own levels.
Options parseOptions(const std::vector<std::string>& arguments);

// "512", "64K", "300M", "2G" (binary multiples, either letter case) in bytes.
// Throws UsageError for anything else, zero included.
std::int64_t parseSize(const std::string& text);

// The settings file's values with the command line's replacing them. Without
// a settings file the paper is white unless --paper says otherwise.
settings::Settings effectiveSettings(settings::Settings fromFile, const Options& options);

// One line for each text the pictures' fields would get that is not a number
// (such as "abc" or "12a"): what it is and the number the window reads it as.
// The window takes such texts without a word; the batch says so once.
std::vector<std::string> notNumbers(const settings::Settings& settings, settings::GridUse grid);

// The usage text for --help.
std::string usageText();

}  // namespace batch
