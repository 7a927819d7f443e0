// morvask55-batch run as a user runs it: exit status, stderr lines, skipping,
// folders, usage errors found before any work, Ctrl-C, and GNU parallel.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "scan_picture.h"
#include "settings/settings_file.h"

namespace {

struct Result {
  int status = -1;
  QString out;
  QString err;
};

class BatchCommand : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }

  QString path(const QString& name) const { return folder.filePath(name); }

  QString scan(const QString& name, int width = 60, int height = 45, int seed = 0) {
    const QString file = path(name);
    QDir().mkpath(QFileInfo(file).path());
    EXPECT_TRUE(batch_test::writeScan(file, width, height, seed)) << file.toStdString();
    return file;
  }
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString file = path(name);
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return file;
  }
  QString settingsFile() {
    settings::Settings s;
    s.level1 = "150";
    s.grid.emplace();
    for (auto& row : *s.grid) row.fill("140");
    return writeFile(QStringLiteral("page1.json"), settings::formatSettings(s));
  }

  // Runs the program in the test's folder, or in `where` below it.
  Result run(const QStringList& arguments, const QString& where = {}) {
    QProcess process;
    process.setWorkingDirectory(where.isEmpty() ? folder.path() : path(where));
    process.start(QStringLiteral(MORVASK_BATCH_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
  }

  // The names in a folder as bytes, sorted, "." and ".." left out.
  QList<QByteArray> namesIn(const QString& name) const {
    QList<QByteArray> names;
    DIR* dir = opendir(QFile::encodeName(path(name)).constData());
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) {
      const QByteArray entryName(entry->d_name);
      if (entryName != "." && entryName != "..") names << entryName;
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }

  QStringList filesIn(const QString& name) const {
    return QDir(path(name)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  static QByteArray bytesOf(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }
  // Standard error with the summary's time taken out, its lines sorted but
  // the summary still last: pictures are done in parallel.
  static std::string untimed(const QString& err) {
    QStringList lines = err.split(QLatin1Char('\n'));
    const QString summary = lines.size() >= 2 ? lines[lines.size() - 2] : QString();
    lines = lines.mid(0, lines.size() - 2);
    lines.sort();
    lines << QString(summary).replace(QRegularExpression(QStringLiteral(" in [0-9]+\\.[0-9] s$")), QStringLiteral(" in S s"));
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString();
  }

  QTemporaryDir folder;
};

TEST_F(BatchCommand, FoldersGiveTheirBitmapsInAnyCaseOnceAndNotTheirSubfolders) {
  scan(QStringLiteral("scans/a.bmp"));
  scan(QStringLiteral("scans/B.BMP"), 50, 40, 1);
  scan(QStringLiteral("scans/sub/c.bmp"));
  writeFile(QStringLiteral("scans/notes.txt"), "x");
  const Result r = run({"--settings", settingsFile(), "--out", "done", "scans", "scans/a.bmp", "./scans//a.bmp"});
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(untimed(r.err), "written 2, failed 0, skipped 0 in S s\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(filesIn(QStringLiteral("done")), (QStringList{"B.BMP", "a.bmp"}));
  const QImage result(path(QStringLiteral("done/B.BMP")), "BMP");
  EXPECT_EQ(result.size(), QSize(50, 40));
  EXPECT_NE(bytesOf(path(QStringLiteral("done/B.BMP"))), bytesOf(path(QStringLiteral("scans/B.BMP"))));
}

TEST_F(BatchCommand, EachFailureGetsOneLineAndTheBatchGoesOn) {
  scan(QStringLiteral("good.bmp"));
  writeFile(QStringLiteral("broken.bmp"), "BM not really");
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(Qt::red);
  ASSERT_TRUE(icon.save(path(QStringLiteral("icon.ico")), "ICO"));
  writeFile(QStringLiteral("photo.JPG"), "jpeg");
  const Result r = run({"--out", "done", "--level1", "120", "broken.bmp", "icon.ico", "missing.bmp", "photo.JPG",
                        "good.bmp"});
  EXPECT_EQ(r.status, 1);
  const QString missing = path(QStringLiteral("missing.bmp"));
  EXPECT_EQ(untimed(r.err), QStringLiteral("broken.bmp: Stream read error.\n"
                                           "icon.ico: Can only modify an image if it contains a bitmap.\n"
                                           "missing.bmp: Cannot open file \"%1\". No such file or directory.\n"
                                           "photo.JPG: Unknown picture file extension (.JPG)\n"
                                           "written 1, failed 4, skipped 0 in S s\n")
                                .arg(missing)
                                .toStdString());
  EXPECT_EQ(filesIn(QStringLiteral("done")), QStringList{"good.bmp"});
}

TEST_F(BatchCommand, ExistingResultsAreSkippedUnlessOverwriteAndInputsNever) {
  const QString input = scan(QStringLiteral("page.bmp"));
  const QByteArray original = bytesOf(input);
  const QStringList common{"--settings", settingsFile(), "page.bmp"};
  ASSERT_EQ(run(QStringList{"--out", "done"} + common).status, 0);
  const QByteArray result = bytesOf(path(QStringLiteral("done/page.bmp")));
  writeFile(QStringLiteral("done/page.bmp"), "older");

  Result r = run(QStringList{"--out", "done"} + common);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(untimed(r.err), "page.bmp: skipped, done/page.bmp exists\nwritten 0, failed 0, skipped 1 in S s\n");
  EXPECT_EQ(bytesOf(path(QStringLiteral("done/page.bmp"))), "older");

  r = run(QStringList{"--out", "done", "--overwrite"} + common);
  EXPECT_EQ(untimed(r.err), "written 1, failed 0, skipped 0 in S s\n");
  EXPECT_EQ(bytesOf(path(QStringLiteral("done/page.bmp"))), result);

  for (const QString& out : {QStringLiteral("."), QStringLiteral("./"), folder.path()}) {
    r = run(QStringList{"--out", out, "--overwrite"} + common);
    EXPECT_EQ(r.status, 0) << out.toStdString();
    EXPECT_TRUE(r.err.startsWith("page.bmp: skipped, ")) << r.err.toStdString();
    EXPECT_EQ(bytesOf(input), original) << out.toStdString();
  }
  EXPECT_EQ(filesIn(QStringLiteral("done")), QStringList{"page.bmp"});  // no temporary file left
}

TEST_F(BatchCommand, UsageAndSettingsErrorsStopBeforeAnyWork) {
  scan(QStringLiteral("one/page.bmp"));
  scan(QStringLiteral("two/page.bmp"));
  writeFile(QStringLiteral("bad.json"), R"({"format": "morvask55-settings", "version": 1, "level1": true})");
  struct Case {
    QStringList arguments;
    const char* says;
  };
  const Case cases[] = {
      {{"--out", "done", "--level1", "150", "one/page.bmp", "two/page.bmp"},
       "one/page.bmp and two/page.bmp would both be saved as done/page.bmp"},
      {{"--out", "done", "one/page.bmp"}, "--settings FILE or --level1 TEXT is required"},
      {{"--out", "done", "--settings", "", "one/page.bmp"}, "--settings needs a file name"},
      {{"--out", "done", "--settings=", "--level1", "150", "one/page.bmp"}, "--settings needs a file name"},
      {{"--out", "done", "--settings", "bad.json", "one/page.bmp"}, "bad.json: "},
      {{"--out", "done", "--settings", "absent.json", "one/page.bmp"}, "absent.json: "},
      {{"--out", "done", "--whole-picture", "--region", "1,1,5,5", "one/page.bmp"}, "--whole-picture"},
      {{"one/page.bmp"}, "--out"},
      {{"--out", "done", "--jobs", "x", "one/page.bmp"}, "--jobs"},
  };
  for (const Case& c : cases) {
    const Result r = run(c.arguments);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("done")))) << c.says;
  }
}

TEST_F(BatchCommand, HelpAndVersionPrintOnStandardOutput) {
  Result r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.startsWith("Usage: morvask55-batch")) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("--white-objects"));
  EXPECT_EQ(r.err, "");
  r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.startsWith("morvask55-batch ")) << r.out.toStdString();
}

TEST_F(BatchCommand, InterruptStopsSoonLeavesOnlyWholeFilesAndExits130) {
  QStringList arguments{"--out", "done", "--jobs", "2", "--level1", "150"};
  constexpr int pictures = 60;
  for (int i = 0; i < pictures; ++i) {
    const QString name = QStringLiteral("scans/p%1.bmp").arg(i, 2, 10, QLatin1Char('0'));
    scan(name, 900, 700, i);
    arguments << name;
  }
  QProcess process;
  process.setWorkingDirectory(folder.path());
  process.start(QStringLiteral(MORVASK_BATCH_PROGRAM), arguments);
  ASSERT_TRUE(process.waitForStarted());
  QElapsedTimer waiting;
  waiting.start();
  while (filesIn(QStringLiteral("done")).isEmpty() && waiting.elapsed() < 120000) QThread::msleep(5);
  ASSERT_EQ(process.state(), QProcess::Running) << "finished before it could be interrupted";
  QElapsedTimer stopping;
  stopping.start();
  ::kill(static_cast<pid_t>(process.processId()), SIGINT);
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_LT(stopping.elapsed(), 5000);  // a second, with room for the sanitizers on a loaded machine
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 130);
  const QString err = QString::fromUtf8(process.readAllStandardError());
  const QRegularExpressionMatch summary =
      QRegularExpression(QStringLiteral("^interrupted: written ([0-9]+), failed 0, skipped 0, not done ([0-9]+) in [0-9.]+ s\n$"))
          .match(err);
  ASSERT_TRUE(summary.hasMatch()) << err.toStdString();

  const QStringList written = filesIn(QStringLiteral("done"));
  EXPECT_LT(written.size(), pictures);
  // Each picture is written or not done: the result of one whose save was
  // under way when the stop came may be there.
  const int writtenCount = summary.captured(1).toInt();
  EXPECT_EQ(writtenCount + summary.captured(2).toInt(), pictures);
  EXPECT_GE(written.size(), writtenCount);
  EXPECT_LE(written.size(), writtenCount + 2);
  const qint64 wholeSize = 54 + qint64{(900 * 3 + 3) / 4 * 4} * 700;
  for (const QString& name : written) {
    EXPECT_TRUE(name.startsWith('p') && name.endsWith(".bmp")) << "left behind: " << name.toStdString();
    EXPECT_EQ(QFileInfo(path("done/" + name)).size(), wholeSize) << name.toStdString();
  }
}

// Each invocation is independent: one picture each, two at a time, gives the
// files of one batch run.
TEST_F(BatchCommand, GnuParallelOverOnePictureEachGivesTheFilesOfOneRun) {
  const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
  if (parallel.isEmpty()) GTEST_SKIP() << "GNU parallel is not installed";
  QStringList pictures;
  for (int i = 0; i < 4; ++i) pictures << QFileInfo(scan(QStringLiteral("scans/p%1.bmp").arg(i), 70 + i, 50, i)).fileName();
  const QString settings = settingsFile();
  ASSERT_EQ(run(QStringList{"--settings", settings, "--grid", "auto", "--out", "one", "scans"}).status, 0);

  QProcess process;
  process.setWorkingDirectory(folder.path() + "/scans");
  process.start(parallel, QStringList{"-j2", "--halt", "now,fail=1", MORVASK_BATCH_PROGRAM, "--settings", settings,
                                      "--grid", "auto", "--out", "../each", "{}", ":::"} + pictures);
  ASSERT_TRUE(process.waitForFinished(120000));
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

  ASSERT_EQ(filesIn(QStringLiteral("each")), filesIn(QStringLiteral("one")));
  for (const QString& name : filesIn(QStringLiteral("one"))) {
    EXPECT_EQ(bytesOf(path("each/" + name)), bytesOf(path("one/" + name))) << name.toStdString();
  }
}

// On a terminal the progress bar is drawn; the summary still closes the output.
TEST_F(BatchCommand, ProgressBarOnlyOnATerminal) {
  const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
  if (script.isEmpty()) GTEST_SKIP() << "script (util-linux) is not installed";
  scan(QStringLiteral("page.bmp"));
  QProcess process;
  process.setWorkingDirectory(folder.path());
  process.start(script,
                {"-qec", QStringLiteral("%1 --level1 150 --out done page.bmp").arg(MORVASK_BATCH_PROGRAM), "/dev/null"});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString terminal = QString::fromUtf8(process.readAllStandardOutput());
  EXPECT_TRUE(terminal.contains("] 1/1, ")) << terminal.toStdString();
  EXPECT_TRUE(terminal.contains("written 1, failed 0, skipped 0 in ")) << terminal.toStdString();
}

// On a narrow terminal every redraw of the bar fits its width, so it never
// wraps into a new line.
TEST_F(BatchCommand, ProgressBarFitsANarrowTerminal) {
  const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
  if (script.isEmpty()) GTEST_SKIP() << "script (util-linux) is not installed";
  QStringList pictures;
  for (int i = 0; i < 6; ++i) pictures << QFileInfo(scan(QStringLiteral("scans/p%1.bmp").arg(i), 300, 200, i)).filePath();
  QProcess process;
  process.setWorkingDirectory(folder.path());
  process.start(script, {"-qec",
                         QStringLiteral("stty cols 40; %1 --jobs 1 --level1 150 --out done %2")
                             .arg(MORVASK_BATCH_PROGRAM, pictures.join(QLatin1Char(' '))),
                         "/dev/null"});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString terminal = QString::fromUtf8(process.readAllStandardOutput());
  ASSERT_TRUE(terminal.contains("] 6/6, ") || terminal.contains(" 6/6, ")) << terminal.toStdString();
  int redraws = 0;
  for (QString piece : terminal.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
    piece.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9;]*[A-Za-z]")));
    if (piece.contains(QLatin1String("pictures/s"))) ++redraws;
    if (piece.startsWith(QLatin1String("written "))) continue;  // the summary is a line of its own
    EXPECT_LT(piece.size(), 40) << piece.toStdString();
  }
  EXPECT_GT(redraws, 0);
}

// Each name given or listed from a folder gets its result or its line: other
// names of one file (hard and symbolic links), names that are not UTF-8, a
// folder that is not there, a folder where a result would go.
struct NamesCase {
  const char* name;
  void (*make)(const QString& where);  // the files, in the case's own folder
  QStringList arguments;               // after --level1 150 --out done
  int status;
  const char* err;  // without the time; lines sorted, the summary last
  QList<QByteArray> done;
};
void PrintTo(const NamesCase& c, std::ostream* out) { *out << c.name; }

void makeScan(const QString& file, int seed = 0) {
  QDir().mkpath(QFileInfo(file).path());
  ASSERT_TRUE(batch_test::writeScan(file, 40, 30, seed)) << file.toStdString();
}
// A scan whose name is bytes that need not be UTF-8.
void makeScanNamed(const QString& folder, const QByteArray& name, int seed = 0) {
  makeScan(folder + "/made.bmp", seed);
  ASSERT_EQ(::rename(QFile::encodeName(folder + "/made.bmp").constData(), (QFile::encodeName(folder) + '/' + name).constData()), 0);
}

const NamesCase namesCases[] = {
    {"HardAndSymbolicLinksAreNamesOfTheirOwn",
     [](const QString& w) {
       makeScan(w + "/page1.bmp");
       ASSERT_TRUE(QFile::link(w + "/page1.bmp", w + "/latest.bmp"));
       ASSERT_EQ(::link(QFile::encodeName(w + "/page1.bmp").constData(), QFile::encodeName(w + "/page2.bmp").constData()), 0);
     },
     {"page1.bmp", "page2.bmp", "latest.bmp", "./page1.bmp"}, 0, "written 3, failed 0, skipped 0 in S s\n",
     {"latest.bmp", "page1.bmp", "page2.bmp"}},
    {"AFolderOfHardLinksGivesEveryName",
     [](const QString& w) {
       makeScan(w + "/s/p00.bmp");
       for (int i = 1; i < 30; ++i) {
         const QByteArray other = QFile::encodeName(w + QStringLiteral("/s/p%1.bmp").arg(i, 2, 10, QLatin1Char('0')));
         ASSERT_EQ(::link(QFile::encodeName(w + "/s/p00.bmp").constData(), other.constData()), 0);
       }
     },
     {"s"}, 0, "written 30, failed 0, skipped 0 in S s\n",
     [] {
       QList<QByteArray> names;
       for (int i = 0; i < 30; ++i) names << QStringLiteral("p%1.bmp").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
       return names;
     }()},
    {"AMissingFolderIsAFailure", [](const QString& w) { makeScan(w + "/p.bmp"); }, {"noscans/", "p.bmp"}, 1,
     "noscans/: No such file or directory\nwritten 1, failed 1, skipped 0 in S s\n", {"p.bmp"}},
    {"AFileNamedAsAFolderIsAFailure", [](const QString& w) { makeScan(w + "/p.bmp"); }, {"p.bmp/"}, 1,
     "p.bmp/: Not a directory\nwritten 0, failed 1, skipped 0 in S s\n", {}},
    {"NamesThatAreNotUtf8AreReadAndWrittenAsTheyAre",
     [](const QString& w) {
       QDir().mkpath(w + "/s");
       makeScanNamed(w + "/s", "caf\xe9.bmp", 1);           // Latin-1
       makeScanNamed(w + "/s", "\xf1\xea\xe0\xed.BMP", 2);  // cp1251
       makeScan(w + "/s/plain.bmp");
     },
     {"s"}, 0, "written 3, failed 0, skipped 0 in S s\n", {"caf\xe9.bmp", "plain.bmp", "\xf1\xea\xe0\xed.BMP"}},
    {"AFolderAtAResultsNameIsAFailure",
     [](const QString& w) {
       makeScan(w + "/a.bmp");
       makeScan(w + "/b.bmp", 1);
       QDir().mkpath(w + "/done/a.bmp");
     },
     {"a.bmp", "b.bmp"}, 1, "a.bmp: cannot be saved, done/a.bmp is a folder\nwritten 1, failed 1, skipped 0 in S s\n",
     {"a.bmp", "b.bmp"}},
    {"ANewlineInANameKeepsItsMessageOnOneLine",
     [](const QString& w) {
       QFile broken(w + "/two\nlines.bmp");
       ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
       broken.write("BM not really");
     },
     {"two\nlines.bmp"}, 1, "two\\nlines.bmp: Stream read error.\nwritten 0, failed 1, skipped 0 in S s\n", {}},
};

class BatchNames : public BatchCommand, public testing::WithParamInterface<NamesCase> {};

TEST_P(BatchNames, EveryNameIsAccountedFor) {
  const NamesCase& c = GetParam();
  const QString where = path(QString::fromLatin1(c.name));
  ASSERT_TRUE(QDir().mkpath(where));
  c.make(where);
  if (HasFatalFailure()) return;
  const Result r = run(QStringList{"--level1", "150", "--out", "done"} + c.arguments, QString::fromLatin1(c.name));
  EXPECT_EQ(r.status, c.status) << r.err.toStdString();
  EXPECT_EQ(untimed(r.err), c.err);
  EXPECT_EQ(namesIn(QString::fromLatin1(c.name) + "/done"), c.done);
}

INSTANTIATE_TEST_SUITE_P(Table, BatchNames, testing::ValuesIn(namesCases),
                         [](const testing::TestParamInfo<NamesCase>& info) { return std::string(info.param.name); });

// A name that is not UTF-8 given on the command line (through the shell,
// which passes bytes as they are).
TEST_F(BatchCommand, ANameThatIsNotUtf8OnTheCommandLineIsRead) {
  makeScanNamed(folder.path(), "caf\xe9.bmp");
  QProcess process;
  process.setWorkingDirectory(folder.path());
  process.start(QStringLiteral("/bin/sh"),
                {"-c", "exec \"$0\" --level1 150 --out done \"$(printf 'caf\\351.bmp')\"", MORVASK_BATCH_PROGRAM});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  EXPECT_EQ(namesIn(QStringLiteral("done")), QList<QByteArray>{"caf\xe9.bmp"});
}

// Texts the window would read by its number rule without a word, and a page
// of another size than the settings were saved on: each said once, whatever
// the number of pictures.
TEST_F(BatchCommand, WarningsAboutTheSettingsComeOnce) {
  for (int i = 0; i < 3; ++i) scan(QStringLiteral("scans/p%1.bmp").arg(i), 60, 45, i);
  settings::Settings s;
  s.level1 = "150";
  s.pictureWidth = 800;
  s.pictureHeight = 600;
  writeFile(QStringLiteral("saved.json"), settings::formatSettings(s));
  Result r = run({"--settings", "saved.json", "--level2", "abc", "--out", "done", "scans"});
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(lines.filter(QStringLiteral("level2 \"abc\" is not a number; it is read as 0")).size(), 1) << r.err.toStdString();
  EXPECT_TRUE(lines.first().startsWith("morvask55-batch: level2 ")) << r.err.toStdString();
  const QStringList sizeLines = lines.filter(QStringLiteral("the settings were saved on a picture of 800 x 600"));
  ASSERT_EQ(sizeLines.size(), 1) << r.err.toStdString();
  EXPECT_TRUE(sizeLines.first().contains(QRegularExpression(QStringLiteral("^scans/p[0-2].bmp: 60 x 45, "))))
      << sizeLines.first().toStdString();
  EXPECT_TRUE(sizeLines.first().contains("--whole-picture"));
  EXPECT_EQ(lines.size(), 3) << r.err.toStdString();

  // Taking each picture whole, or a region of its own, the saved size does not matter.
  for (const QStringList& choice : {QStringList{"--whole-picture"}, QStringList{"--region", "1,1,20,20"}}) {
    r = run(QStringList{"--settings", "saved.json", "--overwrite", "--out", "done", "scans"} + choice);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(untimed(r.err), "written 3, failed 0, skipped 0 in S s\n") << choice.join(' ').toStdString();
  }
}

}  // namespace
