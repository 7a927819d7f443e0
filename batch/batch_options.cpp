#include "batch/batch_options.h"

#include <QFile>
#include <limits>

#include "foundation/message_text.h"
#include "segmentation/number_text.h"

namespace batch {
namespace {

[[noreturn]] void refuse(const QString& message) { throw UsageError(message.toStdString()); }

// A text from the command line inside a message: quoted, escaped, cut short.
QString quoted(const QByteArray& text) { return QString::fromStdString(foundation::quoted(text.toStdString())); }
QString quoted(const QString& text) { return quoted(text.toUtf8()); }

// Options that take a value, as "--name VALUE" or "--name=VALUE".
enum class Valued { Settings, Out, Grid, Jobs, Memory, Level1, Level2, PerMille, Region, Cells, Format, Paper, Report, Sample };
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
};

std::optional<Valued> valuedOption(const QString& name) {
  for (const ValuedName& entry : valuedNames)
    if (name == QLatin1String(entry.name)) return entry.option;
  return std::nullopt;
}

int parseJobs(const QString& text) {
  bool ok = false;
  const int jobs = text.toInt(&ok);
  if (!ok || jobs < 0) refuse(QStringLiteral("--jobs needs a whole number, 0 or more, not %1").arg(quoted(text)));
  return jobs;
}

int parseCells(const QString& text) {
  bool ok = false;
  const int cells = text.toInt(&ok);
  if (!ok || cells < 1 || cells > 99) {
    refuse(QStringLiteral("--cells needs a whole number from 1 to 99, not %1").arg(quoted(text)));
  }
  return cells;
}

std::size_t parseSample(const QString& text) {
  bool ok = false;
  const int count = text.toInt(&ok);
  if (!ok || count < 1) refuse(QStringLiteral("--sample needs a whole number, 1 or more, not %1").arg(quoted(text)));
  return static_cast<std::size_t>(count);
}

std::array<std::string, 4> parseRegion(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 4) refuse(QStringLiteral("--region needs X1,Y1,X2,Y2, not %1").arg(quoted(text)));
  return {parts[0].toStdString(), parts[1].toStdString(), parts[2].toStdString(), parts[3].toStdString()};
}

ResultFormat parseFormat(const QString& text) {
  if (text == QLatin1String("bmp")) return ResultFormat::Bmp;
  if (text == QLatin1String("tiff")) return ResultFormat::Tiff;
  if (text == QLatin1String("png")) return ResultFormat::Png;
  refuse(QStringLiteral("--format is bmp, tiff or png, not %1").arg(quoted(text)));
}

// The object colour that gives paper of that colour.
std::int32_t parsePaper(const QString& text) {
  if (text == QLatin1String("white")) return whitePaper;
  if (text == QLatin1String("black")) return blackPaper;
  refuse(QStringLiteral("--paper is white or black, not %1").arg(quoted(text)));
}

void setValue(Options& options, Valued option, const QByteArray& bytes) {
  const QString value = QString::fromUtf8(bytes);
  switch (option) {
    case Valued::Settings:
      // An unset variable in "--settings $SETTINGS" must not mean no settings.
      if (bytes.isEmpty()) refuse(QStringLiteral("--settings needs a file name"));
      options.settingsFile = QFile::decodeName(bytes);
      break;
    case Valued::Out: options.outFolder = bytes; break;
    case Valued::Grid:
      if (value == QLatin1String("fixed")) {
        options.grid = settings::GridUse::Fixed;
      } else if (value == QLatin1String("auto")) {
        options.grid = settings::GridUse::Auto;
      } else if (value == QLatin1String("otsu")) {
        options.grid = settings::GridUse::Otsu;
      } else {
        refuse(QStringLiteral("--grid is fixed, auto or otsu, not %1").arg(quoted(value)));
      }
      break;
    case Valued::Jobs: options.jobs = parseJobs(value); break;
    case Valued::Memory: options.memory = parseSize(value); break;
    case Valued::Level1: options.level1 = bytes.toStdString(); break;
    case Valued::Level2: options.level2 = bytes.toStdString(); break;
    case Valued::PerMille: options.perMille = bytes.toStdString(); break;
    case Valued::Region: options.region = parseRegion(value); break;
    case Valued::Cells: options.cells = parseCells(value); break;
    case Valued::Format: options.format = parseFormat(value); break;
    case Valued::Paper: options.paper = parsePaper(value); break;
    case Valued::Report:
      if (bytes.isEmpty()) refuse(QStringLiteral("--report needs a folder name"));
      options.reportFolder = bytes.toStdString();
      break;
    case Valued::Sample: options.sample = parseSample(value); break;
  }
}

bool setFlag(Options& options, const QByteArray& name) {
  if (name == "--overwrite") {
    options.overwrite = true;
  } else if (name == "--whole-picture") {
    options.wholePicture = true;
  } else if (name == "--white-objects") {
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

Options parseOptions(const QList<QByteArray>& arguments) {
  Options options;
  bool onlyInputs = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QByteArray& argument = arguments[i];
    if (onlyInputs || !argument.startsWith("--")) {
      options.inputs << argument;
      continue;
    }
    if (argument == "--") {
      onlyInputs = true;
      continue;
    }
    if (argument == "--help") {
      options.help = true;
      return options;
    }
    if (argument == "--version") {
      options.version = true;
      return options;
    }
    const qsizetype equals = argument.indexOf('=');
    const QByteArray name = equals < 0 ? argument : argument.left(equals);
    if (const auto option = valuedOption(QString::fromUtf8(name))) {
      if (equals < 0 && i + 1 == arguments.size()) refuse(QStringLiteral("%1 needs a value").arg(QString::fromUtf8(name)));
      setValue(options, *option, equals < 0 ? arguments[++i] : argument.mid(equals + 1));
    } else if (equals >= 0 || !setFlag(options, name)) {
      refuse(QStringLiteral("unknown option %1").arg(quoted(argument)));
    }
  }
  if (options.outFolder.isEmpty()) refuse(QStringLiteral("--out FOLDER is required"));
  if (options.inputs.isEmpty()) refuse(QStringLiteral("no pictures given"));
  if (options.wholePicture && options.region) refuse(QStringLiteral("--whole-picture and --region exclude each other"));
  if (options.dryRun && !options.reportFolder.empty()) refuse(QStringLiteral("--dry-run writes nothing: not with --report"));
  if (options.settingsFile.isEmpty() && !options.level1 && options.grid != settings::GridUse::Otsu) {
    refuse(QStringLiteral("--settings FILE or --level1 TEXT is required unless --grid otsu (without either, every "
                          "page is binarized at level 0)"));
  }
  if (options.cells != 9 && options.grid == settings::GridUse::Fixed) {
    refuse(QStringLiteral("--cells other than 9 needs --grid auto or otsu: the settings' grid is 9 x 9"));
  }
  return options;
}

std::int64_t parseSize(const QString& text) {
  int shift = 0;
  QString digits = text;
  if (!text.isEmpty()) {
    switch (text.back().toUpper().unicode()) {
      case u'K': shift = 10; break;
      case u'M': shift = 20; break;
      case u'G': shift = 30; break;
      default: break;
    }
    if (shift != 0) digits.chop(1);
  }
  bool ok = false;
  const qint64 number = digits.toLongLong(&ok);
  if (!ok || digits.startsWith(QLatin1Char('+')) || number <= 0 ||
      number > (std::numeric_limits<std::int64_t>::max() >> shift))
    refuse(QStringLiteral("--memory needs a size such as 512M or 4G, not %1").arg(quoted(text)));
  return std::int64_t{number} << shift;
}

settings::Settings effectiveSettings(settings::Settings fromFile, const Options& options) {
  settings::Settings result = std::move(fromFile);
  if (options.level1) {
    result.level1 = options.level1;
    // Level 2 then follows level 1, as it does in the window.
    result.level2 = options.level2;
  } else if (options.level2) {
    result.level2 = options.level2;
  }
  if (options.perMille) result.perMille = options.perMille;
  if (options.region) {
    result.x1 = (*options.region)[0];
    result.y1 = (*options.region)[1];
    result.x2 = (*options.region)[2];
    result.y2 = (*options.region)[3];
  }
  if (options.wholePicture) {
    // Opening a picture sets x2 and y2 to its width and height.
    const std::string first = "1";
    result.x1 = first;
    result.y1 = first;
    result.x2.reset();
    result.y2.reset();
  }
  if (options.paper) {
    result.objectColour = options.paper;
  } else if (options.settingsFile.isEmpty()) {
    result.objectColour = whitePaper;
  }
  return result;
}

QStringList notNumbers(const settings::Settings& settings, settings::GridUse grid) {
  QStringList lines;
  const auto check = [&](const QString& what, const std::string& text) {
    if (segmentation::isWholeNumber(text)) return;
    lines << QStringLiteral("%1 %2 is not a number; it is read as %3")
                 .arg(what, QString::fromStdString(foundation::quoted(text)))
                 .arg(segmentation::readInteger(text));
  };
  for (const settings::FieldText& entry : settings::fieldTexts) {
    const auto& text = settings.*entry.member;
    if (entry.field && text) check(QLatin1String(entry.key), *text);
  }
  if (grid == settings::GridUse::Fixed && settings.grid) {
    for (int r = 0; r < 9; ++r) {
      for (int c = 0; c < 9; ++c) check(QStringLiteral("grid row %1, column %2").arg(r + 1).arg(c + 1), (*settings.grid)[r][c]);
    }
  }
  return lines;
}

QString usageText() {
  return QStringLiteral(
      "Usage: morvask55-batch [OPTION]... --out FOLDER PICTURE|FOLDER...\n"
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
      "                        level (Otsu's, over the region) unless --level1 or\n"
      "                        the settings give one\n"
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
