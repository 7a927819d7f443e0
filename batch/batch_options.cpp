/*
 * Turns the command line into Options and lays those over the settings read from a file.
 * parseOptions walks the arguments once, passing valued options to setValue and the rest to
 * setFlag, and only then checks how the options go together, so their order on the line does not
 * matter for those checks. A bad value or combination ends in a UsageError thrown by refuse. Texts
 * for levels, per-mille and region are kept as typed; notNumbers later describes the ones that are
 * not whole numbers instead of refusing them.
 */
#include "batch/batch_options.h"

#include <charconv>
#include <limits>

#include "foundation/message_text.h"
#include "segmentation/number_text.h"

namespace batch {
namespace {

// Being noreturn, it lets callers use an optional right after the check that refuses an empty one,
// and lets parseFormat and parsePaper end without a return.
[[noreturn]] void refuse(const std::string& message) { throw UsageError(message); }

// A text from the command line inside a message: quoted, escaped, cut short.
std::string quoted(const std::string& text) { return foundation::quoted(text); }

// A whole number in decimal digits with an optional sign, blanks around it
// allowed; none for anything else or beyond the type's range.
template <class Number>
std::optional<Number> wholeNumber(std::string_view text) {
  // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
  // Comparing characters directly keeps the result independent of the locale.
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // from_chars takes a minus but no plus, so one plus is dropped here: "+5" reads as 5. In "+-5"
  // it is kept, because dropping it would let the text pass as -5; a lone "+" is kept and fails
  // too.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The end must be reached as well as the parse succeed: "12x" parses as 12 but stops at the x,
  // and gives none. A number too large for the type, such as 3000000000 for a 32-bit int, comes
  // back as an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Options that take a value, as "--name VALUE" or "--name=VALUE".
enum class Valued {
  // A new option with a value needs an enumerator here, a row in valuedNames and a case in
  // setValue. Without the row its name is refused as unknown; without the case its value is
  // dropped.
  Settings, Out, Grid, Jobs, Memory, Level1, Level2, PerMille, Region, Cells, Format, Paper, Report, Sample, FilesFrom,
  Shard
};
struct ValuedName {
  const char* name;
  Valued option;
};
constexpr ValuedName valuedNames[] = {
    {"--settings", Valued::Settings}, {"--out", Valued::Out},         {"--grid", Valued::Grid},
    {"--jobs", Valued::Jobs},         {"--memory", Valued::Memory},   {"--level1", Valued::Level1},
    {"--level2", Valued::Level2},     {"--per-mille", Valued::PerMille}, {"--region", Valued::Region},
    {"--cells", Valued::Cells},       {"--format", Valued::Format},   {"--paper", Valued::Paper},
    {"--report", Valued::Report},     {"--sample", Valued::Sample},
    {"--files-from", Valued::FilesFrom}, {"--shard", Valued::Shard},
};

std::optional<Valued> valuedOption(const std::string& name) {
  // Names must match in full, so "--set" is not taken for "--settings". The comparison is of
  // contents, as `name` is a std::string.
  for (const ValuedName& entry : valuedNames)
    if (name == entry.name) return entry.option;
  return std::nullopt;
}

int parseJobs(const std::string& text) {
  const std::optional<int> jobs = wholeNumber<int>(text);
  // Zero passes through unchanged as the request for the default number, so code that uses jobs
  // must not take it for a count.
  if (!jobs || *jobs < 0) refuse("--jobs needs a whole number, 0 or more, not " + quoted(text));
  return *jobs;
}

int parseCells(const std::string& text) {
  const std::optional<int> cells = wholeNumber<int>(text);
  // The upper bound also keeps the grid small: 99 x 99 is 9801 cells, so squaring the side cannot
  // overflow an int.
  if (!cells || *cells < 1 || *cells > 99) refuse("--cells needs a whole number from 1 to 99, not " + quoted(text));
  return *cells;
}

// Splits at each comma and checks only that four parts result. The parts stay text, empty ones
// included: "1,2,3," passes with an empty Y2, while "1,2,3" is refused.
std::array<std::string, 4> parseRegion(const std::string& text) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    // After a trailing comma, start equals the text's length; substr accepts that position and
    // gives an empty last part.
    start = comma + 1;
  }
  if (parts.size() != 4) refuse("--region needs X1,Y1,X2,Y2, not " + quoted(text));
  return {parts[0], parts[1], parts[2], parts[3]};
}

std::size_t parseSample(const std::string& text) {
  const std::optional<int> count = wholeNumber<int>(text);
  if (!count || *count < 1) refuse("--sample needs a whole number, 1 or more, not " + quoted(text));
  // The value is at least 1 here, so the cast to an unsigned type keeps it.
  return static_cast<std::size_t>(*count);
}

// "K/N": the K-th of N shares, 1 <= K <= N.
Shard parseShard(const std::string& text) {
  const std::size_t slash = text.find('/');
  // Without a slash, substr takes the whole text as the index, and the missing count then causes
  // the refusal.
  const std::optional<int> index = wholeNumber<int>(std::string_view(text).substr(0, slash));
  const std::optional<int> count =
      slash == std::string::npos ? std::nullopt : wholeNumber<int>(std::string_view(text).substr(slash + 1));
  // The count needs no lower bound of its own, since it may not be below an index of at least 1.
  // "2/4" gives {2, 4}; "0/4" and "3/2" are refused, and so is "1/2/3", whose count would be
  // "2/3".
  if (!index || !count || *index < 1 || *index > *count) {
    refuse("--shard needs K/N, whole numbers with 1 <= K <= N, not " + quoted(text));
  }
  return {*index, *count};
}

// Matches lower case only, so "PNG" is refused.
ResultFormat parseFormat(const std::string& text) {
  if (text == "bmp") return ResultFormat::Bmp;
  if (text == "tiff") return ResultFormat::Tiff;
  if (text == "png") return ResultFormat::Png;
  refuse("--format is bmp, tiff or png, not " + quoted(text));
}

// The object colour that gives paper of that colour.
std::int32_t parsePaper(const std::string& text) {
  if (text == "white") return whitePaper;
  if (text == "black") return blackPaper;
  refuse("--paper is white or black, not " + quoted(text));
}

// Each case assigns over what was there, so when an option is repeated the last one holds.
void setValue(Options& options, Valued option, const std::string& value) {
  switch (option) {
    case Valued::Settings:
      // An unset variable in "--settings $SETTINGS" must not mean no settings.
      if (value.empty()) refuse("--settings needs a file name");
      options.settingsFile = value;
      break;
    // An empty folder name is let through here, because parseOptions refuses it together with a
    // missing --out.
    case Valued::Out: options.outFolder = value; break;
    case Valued::Grid:
      if (value == "fixed") {
        options.grid = settings::GridUse::Fixed;
      } else if (value == "auto") {
        options.grid = settings::GridUse::Auto;
      } else if (value == "otsu") {
        options.grid = settings::GridUse::Otsu;
      } else {
        refuse("--grid is fixed, auto or otsu, not " + quoted(value));
      }
      break;
    case Valued::Jobs: options.jobs = parseJobs(value); break;
    case Valued::Memory: options.memory = parseSize(value); break;
    // Kept as typed, like level 2 and the per-mille, so that the form's fields receive the user's
    // own text.
    case Valued::Level1: options.level1 = value; break;
    case Valued::Level2: options.level2 = value; break;
    case Valued::PerMille: options.perMille = value; break;
    case Valued::Region: options.region = parseRegion(value); break;
    case Valued::Cells: options.cells = parseCells(value); break;
    case Valued::Format: options.format = parseFormat(value); break;
    case Valued::Paper: options.paper = parsePaper(value); break;
    case Valued::Report:
      // An empty reportFolder is how the options say that no report is wanted, so an empty name
      // would silently drop the report.
      if (value.empty()) refuse("--report needs a folder name");
      options.reportFolder = value;
      break;
    case Valued::Sample: options.sample = parseSample(value); break;
    case Valued::FilesFrom:
      if (value.empty()) refuse("--files-from needs a file name, or - for stdin");
      options.filesFrom = value;
      break;
    case Valued::Shard: options.shard = parseShard(value); break;
  }
}

// Returns false for a name it does not know and leaves the options untouched; the caller then
// makes the error message.
bool setFlag(Options& options, const std::string& name) {
  if (name == "--overwrite") {
    options.overwrite = true;
  } else if (name == "--whole-picture") {
    options.wholePicture = true;
  } else if (name == "--white-objects") {
    // Writes the same field as --paper, so whichever of the two comes later on the line decides.
    options.paper = whitePaper;
  } else if (name == "--recursive") {
    options.recursive = true;
  } else if (name == "--dry-run") {
    options.dryRun = true;
  } else if (name == "--smooth") {
    options.smooth = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  bool onlyInputs = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Only "-0" and arguments starting with two dashes are options. A name such as "-scan.png" is
    // therefore an input, and so is a lone "-".
    if (onlyInputs || (!argument.starts_with("--") && argument != "-0")) {
      options.inputs.push_back(argument);
      continue;
    }
    if (argument == "--") {
      // From here on everything is an input, which is how a picture whose name starts with "--"
      // can be given.
      onlyInputs = true;
      continue;
    }
    if (argument == "-0") {
      options.nulSeparated = true;
      continue;
    }
    if (argument == "--help") {
      options.help = true;
      // Returns before the checks below, so --help works without --out or any picture. Arguments
      // before it have already been parsed, and an error in one of them still comes first.
      return options;
    }
    if (argument == "--version") {
      options.version = true;
      return options;
    }
    // Splits at the first equals sign only: "--out=a=b" gives the folder "a=b". Without one,
    // equals is npos and the name is the whole argument.
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    if (const auto option = valuedOption(name)) {
      // An equals sign with nothing after it does not count as missing: "--level1=" passes an
      // empty text on to setValue.
      if (equals == std::string::npos && i + 1 == arguments.size()) refuse(name + " needs a value");
      // The separate form takes the next argument whatever it looks like and steps over it, so
      // "--out --smooth" names a folder "--smooth" and sets no flag.
      setValue(options, *option, equals == std::string::npos ? arguments[++i] : argument.substr(equals + 1));
    } else if (equals != std::string::npos || !setFlag(options, name)) {
      // A flag written with a value, such as "--smooth=1", also ends here, since setFlag is not
      // tried when there is an equals sign.
      refuse("unknown option " + quoted(argument));
    }
  }
  if (options.outFolder.empty()) refuse("--out FOLDER is required");
  // The inputs may be empty when a list is given, as the names then come from that list.
  if (options.inputs.empty() && !options.filesFrom) refuse("no pictures given");
  if (options.nulSeparated && !options.filesFrom) refuse("-0 needs --files-from: it says how the list's names end");
  if (options.wholePicture && options.region) refuse("--whole-picture and --region exclude each other");
  if (options.dryRun && !options.reportFolder.empty()) refuse("--dry-run writes nothing: not with --report");
  // A --level2 alone does not satisfy this check, as it leaves level 1 without a source.
  if (options.settingsFile.empty() && !options.level1 && options.grid != settings::GridUse::Otsu) {
    refuse("--settings FILE or --level1 TEXT is required unless --grid otsu (without either, every "
           "page is binarized at level 0)");
  }
  // Asking for --cells 9 is allowed with any grid, being the same as not giving it.
  if (options.cells != 9 && options.grid == settings::GridUse::Fixed) {
    refuse("--cells other than 9 needs --grid auto or otsu: the settings' grid is 9 x 9");
  }
  return options;
}

// Reads a count with an optional binary suffix: "4G" becomes digits "4" and shift 30, so
// 4294967296. Only one letter is taken off, so "4GB" keeps its B, finds no shift and is refused.
std::int64_t parseSize(const std::string& text) {
  int shift = 0;
  std::string digits = text;
  if (!text.empty()) {
    switch (text.back()) {
      case 'k': case 'K': shift = 10; break;
      case 'm': case 'M': shift = 20; break;
      case 'g': case 'G': shift = 30; break;
      default: break;
    }
    // A shift of 0 means that the last character was no suffix and belongs to the number.
    if (shift != 0) digits.pop_back();
  }
  const std::optional<std::int64_t> number = wholeNumber<std::int64_t>(digits);
  // The limit is shifted down before the number is shifted up, so that an overflow is found
  // without causing one. With G the largest number accepted is 8589934591; one more would give 2
  // to the 63rd, which int64 cannot hold. wholeNumber allows a leading plus, so "+4G" has to be
  // refused here.
  if (!number || digits.starts_with('+') || *number <= 0 || *number > (std::numeric_limits<std::int64_t>::max() >> shift))
    refuse("--memory needs a size such as 512M or 4G, not " + quoted(text));
  return *number << shift;
}

// Takes the file's settings by value and overwrites only what the command line gives; a setting
// that no option touches comes back as the file had it.
settings::Settings effectiveSettings(settings::Settings fromFile, const Options& options) {
  settings::Settings result = std::move(fromFile);
  // Replacing level 1 also drops the file's level 2, even when no --level2 is given. With 100 and
  // 150 in the file, --level1 120 leaves level 1 at 120 and level 2 unset; --level2 160 alone
  // gives 100 and 160.
  if (options.level1) {
    result.level1 = options.level1;
    // Level 2 then follows level 1, as it does in the window.
    result.level2 = options.level2;
  } else if (options.level2) {
    result.level2 = options.level2;
  }
  if (options.perMille) result.perMille = options.perMille;
  // The array keeps the order of the option's text, X1, Y1, X2, Y2, which these indexes rely on.
  if (options.region) {
    result.x1 = (*options.region)[0];
    result.y1 = (*options.region)[1];
    result.x2 = (*options.region)[2];
    result.y2 = (*options.region)[3];
  }
  // Would override the region set just above if both were given, but parseOptions refuses that
  // pair.
  if (options.wholePicture) {
    // Opening a picture sets x2 and y2 to its width and height.
    const std::string first = "1";
    result.x1 = first;
    result.y1 = first;
    // Cleared and not filled in, because these settings serve pictures of different sizes.
    result.x2.reset();
    result.y2.reset();
  }
  // Three cases: a paper given on the command line wins; without one and without a settings file,
  // white paper is the default; with a settings file, the colour it holds, or its lack of one, is
  // left alone.
  if (options.paper) {
    result.objectColour = options.paper;
  } else if (options.settingsFile.empty()) {
    result.objectColour = whitePaper;
  }
  return result;
}

// Collects one line for each text that is not a whole number, with the value that will be used in
// its place. It refuses nothing, so an empty result means there is nothing to report.
std::vector<std::string> notNumbers(const settings::Settings& settings, settings::GridUse grid) {
  std::vector<std::string> lines;
  const auto check = [&](const std::string& what, const std::string& text) {
    if (segmentation::isWholeNumber(text)) return;
    lines.push_back(what + " " + foundation::quoted(text) + " is not a number; it is read as " +
                    std::to_string(segmentation::readInteger(text)));
  };
  // The table gives each setting's key and a pointer to its member, so one loop covers them all.
  // An entry without a form field, or a setting that is unset, is passed over.
  for (const settings::FieldText& entry : settings::fieldTexts) {
    const auto& text = settings.*entry.member;
    if (entry.field && text) check(entry.key, *text);
  }
  // The settings' cell texts matter only in the fixed mode; the others get their levels from the
  // analysis, so reporting these would mislead.
  if (grid == settings::GridUse::Fixed && settings.grid) {
    for (int r = 0; r < 9; ++r) {
      for (int c = 0; c < 9; ++c) {
        // Indexes start at 0 but the message counts from 1, so the first cell is named row 1,
        // column 1.
        check("grid row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1), (*settings.grid)[r][c]);
      }
    }
  }
  return lines;
}

// The limits and defaults quoted here are written by hand, such as 1 to 99 for --cells, which
// parseCells enforces, so a change to a parser or a new option needs a change to this text too.
// The adjacent literals join into one string, and each line therefore has to carry its own
// newline.
std::string usageText() {
  return std::string(
      "Usage: morvask55-batch [OPTION]... --out FOLDER PICTURE|FOLDER...\n"
      "  or:  morvask55-batch [OPTION]... --out FOLDER --files-from FILE [PICTURE|FOLDER]...\n"
      "Does to every picture what the window does after opening it and its settings:\n"
      "sets the fields, presses \"уровень\", sets the grid's levels, and saves the\n"
      "result in FOLDER under the picture's own name. A folder given as a picture\n"
      "stands for its .bmp, .png, .tif, .tiff, .jpg and .jpeg files (any letter\n"
      "case); its other files and its subfolders are named on stderr as left out.\n"
      "Every name given or listed gets its own result, links included.\n"
      "\n"
      "What each mode needs: --grid fixed (the default) and --grid auto need\n"
      "--settings FILE or --level1 TEXT; --grid otsu needs neither, since each page\n"
      "gets its own levels.\n"
      "\n"
      "  --settings FILE       settings saved by the window (.json)\n"
      "  --out FOLDER          where the results go; made when missing (required)\n"
      "  --grid fixed|auto|otsu\n"
      "                        fixed: the settings' 81 cell levels (the default);\n"
      "                        auto: the grid as each picture's analysis leaves it;\n"
      "                        otsu: each cell's automatic level, as \"авто\" gives it,\n"
      "                        and where the cells do not reach, the page's own\n"
      "                        level (the lowest of the levels beside them) unless\n"
      "                        --level1 or the settings give one\n"
      "  --cells N             N x N cells instead of 9 x 9 (1 to 99; not with fixed)\n"
      "  --smooth              each pixel's level interpolated between the levels\n"
      "                        of the four nearest cell centres\n"
      "  --whole-picture       the region 1, 1, width, height of each picture\n"
      "  --region X1,Y1,X2,Y2  the region instead of the file's\n"
      "  --level1 TEXT         level 1 instead of the file's; without --level2,\n"
      "                        level 2 follows it as in the window\n"
      "  --level2 TEXT         level 2 instead of the file's\n"
      "  --per-mille TEXT      the per-mille instead of the file's\n"
      "  --paper white|black   white: dark ink on white paper (the default without\n"
      "                        --settings); black: white ink on black paper (the\n"
      "                        window's start); with --settings, the file's colour\n"
      "                        holds unless this is given\n"
      "  --white-objects       the same as --paper white: the page comes out as\n"
      "                        dark ink on white paper (\"ч/б\" pressed once)\n"
      "  --format tiff|png|bmp\n"
      "                        the results' kind: 1-bit tiff with Group 4 (the\n"
      "                        default) or 1-bit png, each with the picture's\n"
      "                        resolution, or bmp as the window's \"записать\"\n"
      "                        saves it; named NAME.tif, NAME.png or NAME.bmp\n"
      "                        after the input; a TIFF's pages go into one tiff\n"
      "                        result, or NAME-N.png / NAME-N.bmp each\n"
      "  --recursive           read the folders' subfolders too; their results go\n"
      "                        into the same subfolders under --out\n"
      "  --files-from FILE     the pictures and folders FILE names too, one a line\n"
      "                        (- for stdin); names are bytes, a missing one fails\n"
      "                        as on the command line\n"
      "  -0                    the names in --files-from each end with a NUL byte\n"
      "                        instead, as find -print0 writes them\n"
      "  --shard K/N           only the K-th of N equal shares of the pictures: all\n"
      "                        of them, folders listed, sorted by their names'\n"
      "                        bytes, every N-th from the K-th; N runs, each with\n"
      "                        its K, do every picture once\n"
      "  --dry-run             print on stdout what each input would give (results,\n"
      "                        pages) and on stderr what a run would skip, leave\n"
      "                        out or fail on from the files' headers; write nothing\n"
      "  --overwrite           replace results that exist (never an input)\n"
      "  --report FOLDER       write a report of the pages into FOLDER (made when\n"
      "                        missing): index.html, a contact sheet of every page\n"
      "                        (thumbnails, figures, warnings, worst first) for a\n"
      "                        browser, and pages.csv with the same figures\n"
      "  --sample N            do only N of the pictures, spread evenly through the\n"
      "                        inputs, to try the settings on a book\n"
      "  --jobs N              pictures at once; 0, the default, one per core\n"
      "  --memory SIZE         memory for the pictures held at once, with K, M or G\n"
      "                        (default: half the physical memory); a picture\n"
      "                        larger than that runs alone\n"
      "  --help                this text\n"
      "  --version             the program's version\n"
      "\n"
      "The summary counts pages: \"written 13 pages from 11 files, failed 0, skipped\n"
      "0\" (a 3-page TIFF is 3 pages of 1 file).\n"
      "A result is given its name only when it is whole and on the disk, and only\n"
      "while that name is free (without --overwrite): a killed run leaves no part of\n"
      "one, and a rerun of the same command does what is left.\n"
      "\n"
      "Exit status: 0 when no picture failed, 1 when some failed, 2 for a usage or\n"
      "settings error, 130 after Ctrl-C, 143 after SIGTERM, 129 after SIGHUP.\n");
}

}  // namespace batch
