#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "settings/replay.h"
#include "settings/settings_file.h"

namespace batch {

// A command line that cannot be run; the message says what is wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the command line asks for. Field values are texts, as a person would
// type them into the window.
struct Options {
  bool help = false;
  bool version = false;

  QString settingsFile;  // empty: none
  QString outFolder;
  QStringList inputs;  // files and folders, as given
  settings::GridUse grid = settings::GridUse::Fixed;
  int cells = 9;  // cells a side
  bool smooth = false;
  bool overwrite = false;
  int jobs = 0;                         // 0: one per core
  std::optional<std::int64_t> memory;   // bytes; none: half the physical memory

  bool wholePicture = false;
  bool whiteObjects = false;
  std::optional<std::string> level1, level2, perMille;
  std::optional<std::array<std::string, 4>> region;  // x1, y1, x2, y2
};

// Parses the arguments after the program's name. Throws UsageError. With
// --help or --version nothing else is required.
Options parseOptions(const QStringList& arguments);

// "512", "64K", "300M", "2G" (binary multiples, either letter case) in bytes.
// Throws UsageError for anything else, zero included.
std::int64_t parseSize(const QString& text);

// The settings file's values with the command line's replacing them.
settings::Settings effectiveSettings(settings::Settings fromFile, const Options& options);

// The usage text for --help.
QString usageText();

}  // namespace batch
