// morvask55-batch run as a user runs it: exit status, stderr lines, skipping,
// folders, usage errors found before any work, Ctrl-C, and GNU parallel.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "../metafile/metafile_writer.h"
#include "codecs/scan_reader.h"
#include "scan_files.h"
#include "scan_picture.h"
#include "settings/settings_file.h"

namespace {

// What run() hands back for one finished program. The status stays -1 for a program that did not
// exit by itself, so a crash can match none of the 0, 1 and 2 that the tests expect.
struct Result {
  int status = -1;
  QString out;
  QString err;
};

class BatchCommand : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on with an unusable
  // folder.
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }

  // The name must be relative: QTemporaryDir does not allow absolute ones. That is why
  // settingsFile(), which returns an absolute path, is handed straight to the program and not
  // through path().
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
    return writeFile(QStringLiteral("page1.json"), QByteArray::fromStdString(settings::formatSettings(s)));
  }

  // The window's BMP results unless the arguments name a format: most cases
  // here are about names, which BMP results keep as they are.
  static QStringList bmpUnlessAFormat(const QStringList& arguments) {
    const bool named = std::any_of(arguments.begin(), arguments.end(),
                                   [](const QString& a) { return a.startsWith(QLatin1String("--format")); });
    return named ? arguments : QStringList{"--format", "bmp"} + arguments;
  }

  // Runs the program in the test's folder, or in `where` below it.
  Result run(const QStringList& arguments, const QString& where = {}) { return runAsGiven(bmpUnlessAFormat(arguments), where); }
  Result runAsGiven(const QStringList& arguments, const QString& where = {}, const QByteArray* input = nullptr) {
    QProcess process;
    process.setWorkingDirectory(where.isEmpty() ? folder.path() : path(where));
    process.start(QStringLiteral(MORVASK_BATCH_PROGRAM), arguments);
    if (input != nullptr) {
      EXPECT_TRUE(process.waitForStarted());
      process.write(*input);
      process.closeWriteChannel();
    }
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
  }

  // The same with `input` on its stdin.
  Result runWithInput(const QStringList& arguments, const QByteArray& input) {
    return runAsGiven(bmpUnlessAFormat(arguments), {}, &input);
  }

  // A scan under a name of any bytes, relative to the test's folder.
  void scanNamed(const QByteArray& name, int seed = 0) {
    const QString made = scan(QStringLiteral("made.bmp"), 60, 45, seed);
    ASSERT_EQ(::rename(QFile::encodeName(made).constData(), (QFile::encodeName(folder.path()) + '/' + name).constData()), 0)
        << name.toStdString();
  }

  // The names in a folder as bytes, sorted, "." and ".." left out.
  QList<QByteArray> namesIn(const QString& name) const {
    QList<QByteArray> names;
    // The folder is read with opendir because QDir turns names into QString, where bytes that are
    // not valid UTF-8 cannot be relied on to survive. A folder that does not exist gives an empty
    // list, which is what the cases that write nothing expect.
    DIR* dir = opendir(QFile::encodeName(path(name)).constData());
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) {
      // The name is copied here because the next readdir may overwrite the entry. It includes
      // folders and links, unlike filesIn().
      const QByteArray entryName(entry->d_name);
      if (entryName != "." && entryName != "..") names << entryName;
    }
    closedir(dir);
    // QByteArray compares bytes as unsigned values, so a name starting with 0xf1 sorts after
    // plain.bmp; the expected lists follow that order.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Starts the program in the test's folder and returns once the first
  // result is in "done", the program still running.
  void startUntilAResultIsDone(QProcess& process, const QStringList& arguments) {
    process.setWorkingDirectory(folder.path());
    process.start(QStringLiteral(MORVASK_BATCH_PROGRAM), bmpUnlessAFormat(arguments));
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer waiting;
    waiting.start();
    while (filesIn(QStringLiteral("done")).isEmpty() && waiting.elapsed() < 120000) QThread::msleep(5);
    ASSERT_EQ(process.state(), QProcess::Running) << "finished before it could be stopped";
  }

  // Hidden files are listed too, so that a temporary file left behind under a dotted name would
  // show. Folders, pipes and links that lead nowhere are not listed; namesIn() is for those.
  // Sorting is by character code: B.BMP comes before a.bmp.
  QStringList filesIn(const QString& name) const {
    return QDir(path(name)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  // A file that cannot be opened gives the same empty bytes as an empty file, so two absent files
  // compare equal. A test that compares two results needs to know by other means that they exist.
  static QByteArray bytesOf(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }
  // Standard error with the summary's time taken out, its lines sorted but
  // the summary still last: pictures are done in parallel.
  static std::string untimed(const QString& err) {
    // The text ends with a newline, so the split leaves an empty last item and the summary is the
    // one before it. For "b\na\nS\n" the items are b, a, S and an empty one: S is taken as the
    // summary, and the first 4 - 2 = 2 items are sorted to a, b.
    QStringList lines = err.split(QLatin1Char('\n'));
    const QString summary = lines.size() >= 2 ? lines[lines.size() - 2] : QString();
    lines = lines.mid(0, lines.size() - 2);
    lines.sort();
    // "written 2, failed 0, skipped 0 in 0.4 s" becomes "written 2, failed 0, skipped 0 in S s".
    // The pattern wants exactly one digit after the point at the end of the line; a time in
    // another form stays as it is and the comparison fails.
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
  EXPECT_EQ(untimed(r.err),
            "left out, not pictures: scans/notes.txt\n"
            "subfolders not read (--recursive reads them): scans/sub\n"
            "written 2 pages from 2 files, failed 0, skipped 0, left out 1 in S s\n");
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
  writeFile(QStringLiteral("photo.gif"), "GIF89a");
  const Result r = run({"--out", "done", "--level1", "120", "broken.bmp", "icon.ico", "missing.bmp", "photo.JPG",
                        "photo.gif", "good.bmp"});
  EXPECT_EQ(r.status, 1);
  const QString missing = path(QStringLiteral("missing.bmp"));
  EXPECT_EQ(untimed(r.err), QStringLiteral("broken.bmp: Stream read error.\n"
                                           "icon.ico: Can only modify an image if it contains a bitmap.\n"
                                           "missing.bmp: Cannot open file \"%1\". No such file or directory.\n"
                                           "photo.JPG: JPEG image is not valid: Not a JPEG file: starts with 0x6a 0x70.\n"
                                           "photo.gif: Unknown picture file extension (.gif)\n"
                                           "written 1 page from 1 file, failed 5, skipped 0 in S s\n")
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
  EXPECT_EQ(untimed(r.err), "page.bmp: skipped, done/page.bmp exists\nwritten 0 pages from 0 files, failed 0, skipped 1 in S s\n");
  EXPECT_EQ(bytesOf(path(QStringLiteral("done/page.bmp"))), "older");

  r = run(QStringList{"--out", "done", "--overwrite"} + common);
  EXPECT_EQ(untimed(r.err), "written 1 page from 1 file, failed 0, skipped 0 in S s\n");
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
  // This is valid JSON with the right format and version, but level1 is a boolean where a string
  // or an integer is required, so parseSettings() throws a SettingsError.
  writeFile(QStringLiteral("bad.json"), R"({"format": "morvask55-settings", "version": 1, "level1": true})");
  struct Case {
    QStringList arguments;
    // Text that has to occur somewhere on standard error; the rest of the message is left
    // unchecked.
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
    // Status 2 means that the command line or the settings were refused, as opposed to 1 for a
    // batch in which some pictures failed.
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    // The output folder may not even be created before all arguments are checked. The cases share
    // one test folder, so a "done" made by one case would also fail those after it.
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
  // MORVASK_VERSION has to be defined as a string literal, because the compiler joins it with the
  // texts on both sides.
  EXPECT_EQ(r.out, "morvask55-batch " MORVASK_VERSION "\n");  // the project's version
}

// Ctrl-C, and the signals that timeout, systemd and GNU parallel stop a
// program with or that a closed terminal sends, stop the batch alike.
struct StopSignal {
  const char* name;
  int signal;
  // The shell's convention of 128 plus the signal number: SIGINT is 2 and gives 130, SIGTERM is 15
  // and gives 143, SIGHUP is 1 and gives 129.
  int status;
};
// GoogleTest finds this by the argument's type and prints the name; without it, a failure message
// would show the raw bytes of the struct.
void PrintTo(const StopSignal& s, std::ostream* out) { *out << s.name; }

class BatchStop : public BatchCommand, public testing::WithParamInterface<StopSignal> {};

TEST_P(BatchStop, StopsSoonLeavesOnlyWholeFilesAndSaysWhatIsNotDone) {
  QStringList arguments{"--out", "done", "--jobs", "2", "--level1", "150"};
  constexpr int pictures = 60;
  for (int i = 0; i < pictures; ++i) {
    const QString name = QStringLiteral("scans/p%1.bmp").arg(i, 2, 10, QLatin1Char('0'));
    scan(name, 900, 700, i);
    arguments << name;
  }
  QProcess process;
  startUntilAResultIsDone(process, arguments);
  if (HasFatalFailure()) return;
  QElapsedTimer stopping;
  stopping.start();
  ::kill(static_cast<pid_t>(process.processId()), GetParam().signal);
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_LT(stopping.elapsed(), 5000);  // a second, with room for the sanitizers on a loaded machine
  // Dead by the signal itself, which a shell shows as $? 128 + n: QProcess
  // gives the signal as the code of a process that did not exit.
  EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
  EXPECT_EQ(process.exitCode(), GetParam().signal);
  EXPECT_EQ(128 + process.exitCode(), GetParam().status);
  const QString err = QString::fromUtf8(process.readAllStandardError());
  const QRegularExpressionMatch summary =
      QRegularExpression(QStringLiteral("^interrupted: written ([0-9]+) pages? from [0-9]+ files?, failed 0, skipped 0, not done ([0-9]+) in [0-9.]+ s\n$"))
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

// What a shell loop around the batch sees of the stop: $? 128 + n, as for
// any program ended by the signal.
TEST_P(BatchStop, AShellSeesTheSignalsStatus) {
  for (int i = 0; i < 30; ++i) scan(QStringLiteral("scans/p%1.bmp").arg(i, 2, 10, QLatin1Char('0')), 900, 700, i);
  QProcess shell;
  shell.setWorkingDirectory(folder.path());
  shell.start(QStringLiteral("/bin/sh"),
              {"-c",
               "\"$0\" --out done --jobs 2 --level1 150 scans 2>/dev/null & batch=$!\n"
               "until [ -n \"$(ls done 2>/dev/null)\" ]; do sleep 0.01; done\n"
               "kill -s \"$1\" $batch; wait $batch; echo $?",
               MORVASK_BATCH_PROGRAM, QString::fromLatin1(sigabbrev_np(GetParam().signal))});
  ASSERT_TRUE(shell.waitForFinished(120000));
  EXPECT_EQ(shell.readAllStandardOutput().trimmed().toInt(), GetParam().status);
}

// The name function labels each case, as in Table/BatchStop.…/Interrupt. GoogleTest accepts only
// letters, digits and underscores there, and each name once.
INSTANTIATE_TEST_SUITE_P(Table, BatchStop,
                         testing::Values(StopSignal{"Interrupt", SIGINT, 130}, StopSignal{"Terminate", SIGTERM, 143},
                                         StopSignal{"HangUp", SIGHUP, 129}),
                         [](const testing::TestParamInfo<StopSignal>& info) { return std::string(info.param.name); });

// Each invocation is independent: one picture each, two at a time, gives the
// files of one batch run.
TEST_F(BatchCommand, GnuParallelOverOnePictureEachGivesTheFilesOfOneRun) {
  const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
  if (parallel.isEmpty()) GTEST_SKIP() << "GNU parallel is not installed";
  QStringList pictures;
  for (int i = 0; i < 4; ++i) pictures << QFileInfo(scan(QStringLiteral("scans/p%1.bmp").arg(i), 70 + i, 50, i)).fileName();
  const QString settings = settingsFile();
  ASSERT_EQ(runAsGiven(QStringList{"--settings", settings, "--grid", "auto", "--out", "one", "scans"}).status, 0);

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
  EXPECT_TRUE(terminal.contains("written 1 page from 1 file, failed 0, skipped 0 in ")) << terminal.toStdString();
}

// On a narrow terminal every redraw of the bar fits its width, so it never
// wraps into a new line.
TEST_F(BatchCommand, ProgressBarFitsANarrowTerminal) {
  const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
  if (script.isEmpty()) GTEST_SKIP() << "script (util-linux) is not installed";
  QStringList pictures;
  // The full paths are kept here, so the command line is long, but what counts is only what the
  // program draws.
  for (int i = 0; i < 6; ++i) pictures << QFileInfo(scan(QStringLiteral("scans/p%1.bmp").arg(i), 300, 200, i)).filePath();
  QProcess process;
  process.setWorkingDirectory(folder.path());
  // The width is set by stty inside script, on the same terminal that the program then asks.
  // Setting it anywhere else would leave the pseudo-terminal at its own size.
  process.start(script, {"-qec",
                         QStringLiteral("stty cols 40; %1 --jobs 1 --level1 150 --out done %2")
                             .arg(MORVASK_BATCH_PROGRAM, pictures.join(QLatin1Char(' '))),
                         "/dev/null"});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString terminal = QString::fromUtf8(process.readAllStandardOutput());
  // The last count is accepted with or without a bar in front of it, since a narrow line may have
  // no room for one.
  ASSERT_TRUE(terminal.contains("] 6/6, ") || terminal.contains(" 6/6, ")) << terminal.toStdString();
  int redraws = 0;
  // A redraw starts with a carriage return and overwrites the line, so splitting at both \r and \n
  // gives one piece for each drawing. The empty pieces between \r and \n pass the length check.
  for (QString piece : terminal.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
    // Colour and cursor sequences take no column on the screen and must not count towards the
    // length.
    piece.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9;]*[A-Za-z]")));
    if (piece.contains(QLatin1String("pictures/s"))) ++redraws;
    if (piece.startsWith(QLatin1String("written "))) continue;  // the summary is a line of its own
    // At most 39 of the 40 columns may be used, so the cursor never has to go beyond the last one.
    EXPECT_LT(piece.size(), 40) << piece.toStdString();
  }
  // Without this, a run that drew no bar at all would pass the loop above.
  EXPECT_GT(redraws, 0);
}

// Each name given or listed from a folder gets its result or its line: other
// names of one file (hard and symbolic links), names that are not UTF-8, a
// folder that is not there, a folder where a result would go.
struct NamesCase {
  // Used both as the test's name and as the name of the case's folder, so it has to be unique and
  // made of letters and digits.
  const char* name;
  // A plain function pointer, so the lambdas in the table can capture nothing and get their folder
  // as an argument.
  void (*make)(const QString& where);  // the files, in the case's own folder
  QStringList arguments;               // after --level1 150 --out done
  int status;
  const char* err;  // without the time; lines sorted, the summary last
  // Compared with namesIn(), so the names are in byte order, and a folder lying in "done" is
  // listed along with the files.
  QList<QByteArray> done;
};
void PrintTo(const NamesCase& c, std::ostream* out) { *out << c.name; }

// A free function, because the table's lambdas have no fixture to call scan() on. Its ASSERT marks
// the test as failed but returns only from here; the test checks HasFatalFailure() after the
// case's files are made.
void makeScan(const QString& file, int seed = 0) {
  QDir().mkpath(QFileInfo(file).path());
  ASSERT_TRUE(batch_test::writeScan(file, 40, 30, seed)) << file.toStdString();
}
// A scan whose name is bytes that need not be UTF-8.
void makeScanNamed(const QString& folder, const QByteArray& name, int seed = 0) {
  // The scan is first written under a plain name, since the picture code takes a QString, and then
  // renamed with raw bytes. The rename leaves no made.bmp behind that a folder listing would pick
  // up as another picture.
  makeScan(folder + "/made.bmp", seed);
  ASSERT_EQ(::rename(QFile::encodeName(folder + "/made.bmp").constData(), (QFile::encodeName(folder) + '/' + name).constData()), 0);
}

const NamesCase namesCases[] = {
    {"HardAndSymbolicLinksAreNamesOfTheirOwn",
     [](const QString& w) {
       makeScan(w + "/page1.bmp");
       // A symbolic link and a hard link to the same picture are names of their own and get a
       // result each. Only "./page1.bmp" is another spelling of a name already given, so four
       // arguments make three results.
       ASSERT_TRUE(QFile::link(w + "/page1.bmp", w + "/latest.bmp"));
       ASSERT_EQ(::link(QFile::encodeName(w + "/page1.bmp").constData(), QFile::encodeName(w + "/page2.bmp").constData()), 0);
     },
     {"page1.bmp", "page2.bmp", "latest.bmp", "./page1.bmp"}, 0, "written 3 pages from 3 files, failed 0, skipped 0 in S s\n",
     {"latest.bmp", "page1.bmp", "page2.bmp"}},
    {"AFolderOfHardLinksGivesEveryName",
     [](const QString& w) {
       makeScan(w + "/s/p00.bmp");
       // p01 to p29 are further names of the file p00, thirty in all. Treating files with the same
       // inode as duplicates would leave a single result.
       for (int i = 1; i < 30; ++i) {
         const QByteArray other = QFile::encodeName(w + QStringLiteral("/s/p%1.bmp").arg(i, 2, 10, QLatin1Char('0')));
         ASSERT_EQ(::link(QFile::encodeName(w + "/s/p00.bmp").constData(), other.constData()), 0);
       }
     },
     {"s"}, 0, "written 30 pages from 30 files, failed 0, skipped 0 in S s\n",
     [] {
       // The lambda is called on the spot to build the expected list p00.bmp to p29.bmp; two
       // digits keep the numeric order and the byte order the same.
       QList<QByteArray> names;
       for (int i = 0; i < 30; ++i) names << QStringLiteral("p%1.bmp").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
       return names;
     }()},
    {"AMissingFolderIsAFailure", [](const QString& w) { makeScan(w + "/p.bmp"); }, {"noscans/", "p.bmp"}, 1,
     "noscans/: No such file or directory\nwritten 1 page from 1 file, failed 1, skipped 0 in S s\n", {"p.bmp"}},
    {"AFileNamedAsAFolderIsAFailure", [](const QString& w) { makeScan(w + "/p.bmp"); }, {"p.bmp/"}, 1,
     "p.bmp/: Not a directory\nwritten 0 pages from 0 files, failed 1, skipped 0 in S s\n", {}},
    {"NamesThatAreNotUtf8AreReadAndWrittenAsTheyAre",
     [](const QString& w) {
       QDir().mkpath(w + "/s");
       makeScanNamed(w + "/s", "caf\xe9.bmp", 1);           // Latin-1
       makeScanNamed(w + "/s", "\xf1\xea\xe0\xed.BMP", 2);  // cp1251
       makeScan(w + "/s/plain.bmp");
     },
     {"s"}, 0, "written 3 pages from 3 files, failed 0, skipped 0 in S s\n", {"caf\xe9.bmp", "plain.bmp", "\xf1\xea\xe0\xed.BMP"}},
    {"AFolderAtAResultsNameIsAFailure",
     [](const QString& w) {
       makeScan(w + "/a.bmp");
       makeScan(w + "/b.bmp", 1);
       QDir().mkpath(w + "/done/a.bmp");
     },
     {"a.bmp", "b.bmp"}, 1, "a.bmp: cannot be saved, done/a.bmp is a folder\nwritten 1 page from 1 file, failed 1, skipped 0 in S s\n",
     {"a.bmp", "b.bmp"}},
    // No temporary name beside it is needed, which would be longer than a
    // name may be.
    {"ANameAsLongAsANameMayBeIsWrittenWhole",
     [](const QString& w) { makeScan(w + "/" + QString(251, QLatin1Char('n')) + ".bmp"); },
     {QString(251, QLatin1Char('n')) + ".bmp"}, 0, "written 1 page from 1 file, failed 0, skipped 0 in S s\n",
     {QByteArray(251, 'n') + ".bmp"}},
    {"ANewlineInANameKeepsItsMessageOnOneLine",
     [](const QString& w) {
       QFile broken(w + "/two\nlines.bmp");
       ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
       broken.write("BM not really");
     },
     {"two\nlines.bmp"}, 1, "two\\nlines.bmp: Stream read error.\nwritten 0 pages from 0 files, failed 1, skipped 0 in S s\n", {}},
};

class BatchNames : public BatchCommand, public testing::WithParamInterface<NamesCase> {};

TEST_P(BatchNames, EveryNameIsAccountedFor) {
  const NamesCase& c = GetParam();
  // Every case works in a folder of its own, and the program is started inside it, so the names in
  // the arguments and in the messages stay relative to that folder.
  const QString where = path(QString::fromLatin1(c.name));
  ASSERT_TRUE(QDir().mkpath(where));
  c.make(where);
  // The files are made by functions that use ASSERT, which cannot end this test by itself.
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
  EXPECT_EQ(namesIn(QStringLiteral("done")), QList<QByteArray>{"caf\xe9.tif"});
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
  writeFile(QStringLiteral("saved.json"), QByteArray::fromStdString(settings::formatSettings(s)));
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
    EXPECT_EQ(untimed(r.err), "written 3 pages from 3 files, failed 0, skipped 0 in S s\n") << choice.join(' ').toStdString();
  }
}

// Nothing left half done: a kill leaves only whole results, and a rerun
// without --overwrite does the rest and keeps what is there.
TEST_F(BatchCommand, AKilledRunLeavesOnlyWholeResultsAndARerunDoesTheRest) {
  constexpr int pictures = 40;
  for (int i = 0; i < pictures; ++i) scan(QStringLiteral("scans/p%1.bmp").arg(i, 2, 10, QLatin1Char('0')), 900, 700, i);
  const QStringList arguments{"--out", "done", "--jobs", "2", "--level1", "150", "scans"};
  QProcess process;
  startUntilAResultIsDone(process, arguments);
  if (HasFatalFailure()) return;
  ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
  ASSERT_TRUE(process.waitForFinished(10000));

  const qint64 wholeSize = 54 + qint64{(900 * 3 + 3) / 4 * 4} * 700;
  const QStringList left = filesIn(QStringLiteral("done"));  // hidden files included
  EXPECT_LT(left.size(), pictures);
  for (const QString& name : left) {
    EXPECT_TRUE(name.startsWith('p') && name.endsWith(".bmp")) << "left behind: " << name.toStdString();
    EXPECT_EQ(QFileInfo(path("done/" + name)).size(), wholeSize) << name.toStdString();
  }

  const Result rerun = run(arguments);
  EXPECT_EQ(rerun.status, 0) << rerun.err.toStdString();
  EXPECT_TRUE(rerun.err.endsWith(QStringLiteral("written %1 pages from %1 files, failed 0, skipped %2 in ")
                                     .arg(pictures - left.size())
                                     .arg(left.size()) +
                                 rerun.err.section(" in ", -1)))
      << rerun.err.toStdString();
  const QStringList done = filesIn(QStringLiteral("done"));
  EXPECT_EQ(done.size(), pictures);
  for (const QString& name : done) EXPECT_EQ(QFileInfo(path("done/" + name)).size(), wholeSize) << name.toStdString();
}

// Two runs with different settings into one folder: each result is written
// by one of them, whole, and the counts add up to the pictures, however the
// runs interleave.
TEST_F(BatchCommand, TwoRunsIntoOneFolderNeverReplaceEachOthersResults) {
  constexpr int pictures = 24;
  for (int i = 0; i < pictures; ++i) scan(QStringLiteral("scans/p%1.bmp").arg(i, 2, 10, QLatin1Char('0')), 200, 150, i);
  QProcess first, second;
  for (QProcess* p : {&first, &second}) p->setWorkingDirectory(folder.path());
  first.start(QStringLiteral(MORVASK_BATCH_PROGRAM), {"--level1", "100", "--jobs", "2", "--out", "done", "scans"});
  second.start(QStringLiteral(MORVASK_BATCH_PROGRAM), {"--level1", "200", "--jobs", "2", "--out", "done", "scans"});
  ASSERT_TRUE(first.waitForFinished(120000) && second.waitForFinished(120000));
  const QRegularExpression counts(QStringLiteral("written ([0-9]+) pages? from [0-9]+ files?, failed 0, skipped ([0-9]+) in"));
  int written = 0;
  for (QProcess* p : {&first, &second}) {
    EXPECT_EQ(p->exitCode(), 0);
    const QRegularExpressionMatch m = counts.match(QString::fromUtf8(p->readAllStandardError()));
    ASSERT_TRUE(m.hasMatch());
    written += m.captured(1).toInt();
    EXPECT_EQ(m.captured(1).toInt() + m.captured(2).toInt(), pictures);
  }
  EXPECT_EQ(written, pictures);
  ASSERT_EQ(filesIn(QStringLiteral("done")).size(), pictures);
  // Each result is one of the two runs' results for that picture.
  ASSERT_EQ(runAsGiven({"--level1", "100", "--out", "low", "scans"}).status, 0);
  ASSERT_EQ(runAsGiven({"--level1", "200", "--out", "high", "scans"}).status, 0);
  for (const QString& name : filesIn(QStringLiteral("done"))) {
    const QByteArray result = bytesOf(path("done/" + name));
    EXPECT_TRUE(result == bytesOf(path("low/" + name)) || result == bytesOf(path("high/" + name))) << name.toStdString();
  }
}

// --overwrite replaces a result's name, never writes into the file that held
// it: another name of that file keeps its content, however long the name.
TEST_F(BatchCommand, OverwriteReplacesTheNameAndNeverWritesInPlace) {
  // The long name has 251 + 4 = 255 bytes, the most that common Linux file systems allow, so a
  // temporary name made by adding to it would not fit.
  for (const QString& name : {QStringLiteral("p.bmp"), QString(251, QLatin1Char('n')) + ".bmp"}) {
    scan(name);
    writeFile(QStringLiteral("keep.bmp"), "earlier");
    QDir().mkpath(path(QStringLiteral("done")));
    QFile::remove(path("done/" + name));
    // The result's name becomes a second name of keep.bmp's content. Opening that name and writing
    // into it would change keep.bmp as well, whereas putting a new file in its place leaves
    // keep.bmp alone.
    ASSERT_EQ(::link(QFile::encodeName(path(QStringLiteral("keep.bmp"))).constData(),
                     QFile::encodeName(path("done/" + name)).constData()),
              0);
    const Result r = run({"--level1", "150", "--overwrite", "--out", "done", name});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(bytesOf(path(QStringLiteral("keep.bmp"))), "earlier") << name.size();
    // The size is that of the scan, so the name now leads to a real result and no longer to the
    // text "earlier".
    EXPECT_EQ(QImage(path("done/" + name), "BMP").size(), QSize(60, 45)) << name.size();
  }
}

// Nothing is ever written outside --out: a link at a result's name is an
// existing result, skipped, and with --overwrite replaced as a link.
TEST_F(BatchCommand, ALinkAtAResultsNameIsNeverFollowed) {
  scan(QStringLiteral("a.bmp"));
  QDir().mkpath(path(QStringLiteral("done")));
  QDir().mkpath(path(QStringLiteral("elsewhere")));
  ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere/planted.bmp")), path(QStringLiteral("done/a.bmp"))));
  Result r = run({"--level1", "150", "--out", "done", "a.bmp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(untimed(r.err), "a.bmp: skipped, done/a.bmp exists\nwritten 0 pages from 0 files, failed 0, skipped 1 in S s\n");
  EXPECT_TRUE(QFileInfo(path(QStringLiteral("done/a.bmp"))).isSymLink());
  EXPECT_EQ(filesIn(QStringLiteral("elsewhere")), QStringList{});

  r = run({"--level1", "150", "--overwrite", "--out", "done", "a.bmp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(untimed(r.err), "written 1 page from 1 file, failed 0, skipped 0 in S s\n");
  EXPECT_FALSE(QFileInfo(path(QStringLiteral("done/a.bmp"))).isSymLink());
  EXPECT_EQ(QImage(path(QStringLiteral("done/a.bmp")), "BMP").size(), QSize(60, 45));
  EXPECT_EQ(filesIn(QStringLiteral("elsewhere")), QStringList{});
}

// No hang: a pipe or a device named as a picture, or among a folder's, is
// refused before it is read; names that Qt would take for its resources are
// files like any other.
TEST_F(BatchCommand, PipesAndDevicesAreRefusedAtOnceAndColonNamesAreFiles) {
  scan(QStringLiteral("s/good.bmp"));
  makeScanNamed(folder.path(), ":colon.bmp", 2);  // QDir takes such a name for a resource
  ASSERT_EQ(mkfifo(QFile::encodeName(path(QStringLiteral("s/p.bmp"))).constData(), 0600), 0);
  ASSERT_EQ(mkfifo(QFile::encodeName(path(QStringLiteral("named.bmp"))).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path(QStringLiteral("zero.bmp"))));
  QElapsedTimer timer;
  timer.start();
  const Result r = run({"--level1", "150", "--out", "done", "s", "named.bmp", "zero.bmp", ":colon.bmp"});
  EXPECT_LT(timer.elapsed(), 30000);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(untimed(r.err), QStringLiteral("named.bmp: Cannot open file \"%1\". Not a regular file.\n"
                                           "s/p.bmp: Cannot open file \"%2\". Not a regular file.\n"
                                           "zero.bmp: Cannot open file \"%3\". Not a regular file.\n"
                                           "written 2 pages from 2 files, failed 3, skipped 0 in S s\n")
                                .arg(path(QStringLiteral("named.bmp")), path(QStringLiteral("s/p.bmp")),
                                     path(QStringLiteral("zero.bmp")))
                                .toStdString());
  EXPECT_EQ(filesIn(QStringLiteral("done")), (QStringList{":colon.bmp", "good.bmp"}));
}

// Icons and metafiles cannot be binarized: they are refused before anything
// of them is read, so a tiny metafile that declares a huge picture takes no
// memory, whatever the budget.
TEST_F(BatchCommand, IconsAndMetafilesAreRefusedBeforeTheyAreDecoded) {
  QStringList arguments{"--jobs", "4", "--memory", "1M", "--level1", "150", "--out", "done"};
  std::string expected;
  for (int i = 0; i < 4; ++i) {
    const QString name = QStringLiteral("huge%1.emf").arg(i);
    writeFile(name, metafile_test::EmfWriter({0, 0, 11999, 11999}).bytes());
    arguments << name;
    expected += name.toStdString() + ": Can only modify an image if it contains a bitmap.\n";
  }
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(Qt::red);
  ASSERT_TRUE(icon.save(path(QStringLiteral("icon.ico")), "ICO"));
  arguments << "icon.ico";
  expected += "icon.ico: Can only modify an image if it contains a bitmap.\nwritten 0 pages from 0 files, failed 5, skipped 0 in S s\n";
  const Result r = run(arguments);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(untimed(r.err), expected);
  // Each 12000 x 12000 picture decoded would take more than half a gigabyte.
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 400 * 1024) << "kilobytes";
}

// A closed stderr, or one that is a pipe whose reader has gone, stops no work.
TEST_F(BatchCommand, AClosedStandardErrorStopsNoWork) {
  QStringList pictures;
  for (int i = 0; i < 6; ++i) pictures << QFileInfo(scan(QStringLiteral("p%1.bmp").arg(i), 60, 45, i)).fileName();
  // Four broken files produce lines on standard error while the batch is at work, and make its
  // status 1.
  for (int i = 0; i < 4; ++i) pictures << QFileInfo(writeFile(QStringLiteral("broken%1.bmp").arg(i), "BM no")).fileName();
  // The batch's own status goes into a file: a pipeline's is its last command's.
  for (const auto& [redirection, after] : {std::pair{"2>&1", "| head -c 1 >/dev/null"}, std::pair{"2>&-", ""}}) {
    // Both rounds use the same names. Results left by the first would be skipped in the second and
    // would hide a batch that stopped early.
    QDir(path(QStringLiteral("done"))).removeRecursively();
    QFile::remove(path(QStringLiteral("status")));
    QProcess process;
    process.setWorkingDirectory(folder.path());
    // In the first round head ends after one byte, and later writes go to a pipe without a reader;
    // in the second, standard error is closed from the start. The braces keep the batch and the
    // echo together, so $? is the batch's status even in front of a pipe.
    process.start(QStringLiteral("/bin/sh"),
                  {"-c", QStringLiteral("{ \"$0\" --jobs 1 --level1 150 --out done %1 %2; echo $? >status; } %3")
                             .arg(pictures.join(QLatin1Char(' ')), QLatin1String(redirection), QLatin1String(after)),
                   MORVASK_BATCH_PROGRAM});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Status 1 comes from the four broken files alone. A program killed by SIGPIPE would leave 128
    // + 13 = 141 here.
    EXPECT_EQ(bytesOf(path(QStringLiteral("status"))), "1\n") << redirection;
    EXPECT_EQ(filesIn(QStringLiteral("done")).size(), 6) << redirection;
  }
}

// The peak resident memory of one run of the program, in kilobytes; -1 when
// it did not end with status 0.
long peakKilobytesOf(const QStringList& arguments) {
  // The vector owns the bytes that argv points into. All words are added before the first pointer
  // is taken, and both have to live until the program is started.
  std::vector<QByteArray> words{QByteArray(MORVASK_BATCH_PROGRAM)};
  for (const QString& argument : arguments) words.push_back(QFile::encodeName(argument));
  std::vector<char*> argv;
  for (QByteArray& word : words) argv.push_back(word.data());
  // The lists of arguments and of environment entries both have to end with a null pointer.
  argv.push_back(nullptr);
  // Under AddressSanitizer freed memory is held back for a while, and would
  // count as taken.
  std::vector<QByteArray> environment;
  QByteArray sanitizer = "ASAN_OPTIONS=quarantine_size_mb=0";
  for (char** variable = environ; *variable; ++variable) {
    const QByteArray entry(*variable);
    // The option is added after those already set, as a later setting overrides an earlier one.
    // The entry is held back from the list and added once after the loop, so the variable does not
    // appear twice.
    if (entry.startsWith("ASAN_OPTIONS=")) sanitizer = entry + ":quarantine_size_mb=0";
    else environment.push_back(entry);
  }
  environment.push_back(sanitizer);
  std::vector<char*> envp;
  for (QByteArray& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The program's messages are not wanted in the test's output, and with /dev/null as standard
  // error there is no terminal to draw a bar on.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  // posix_spawn returns an error number and does not search PATH, so the first argument has to be
  // the path of the program.
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this child alone. getrusage would give the largest child so far, and
  // three runs could not be compared with each other.
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// A picture larger than the whole budget still runs, alone: four at once on
// a budget of a kilobyte take the memory of one at a time.
TEST_F(BatchCommand, PicturesLargerThanTheBudgetRunAlone) {
  for (int i = 0; i < 4; ++i) scan(QStringLiteral("scans/p%1.bmp").arg(i), 3000, 2500, i);
  const auto peak = [&](const char* jobs, const char* memory, const QString& out) {
    // The child starts in the test program's own working folder, not in the test's temporary one,
    // so both names are given as full paths.
    return peakKilobytesOf({"--jobs", jobs, "--memory", memory, "--level1", "150", "--out", path(out), path("scans")});
  };
  const long oneAtATime = peak("1", "8G", QStringLiteral("one"));
  const long alone = peak("4", "1K", QStringLiteral("alone"));
  const long together = peak("4", "8G", QStringLiteral("together"));
  // A run that failed gives -1, which would pass the "less than" check below without having
  // measured anything.
  ASSERT_GT(oneAtATime, 0);
  ASSERT_GT(alone, 0);
  ASSERT_GT(together, 0);
  EXPECT_EQ(filesIn(QStringLiteral("alone")).size(), 4);
  // One picture in work takes about 60 MB (source and work picture).
  EXPECT_LT(alone, oneAtATime + 40 * 1024) << alone << " kB alone, " << oneAtATime << " kB one at a time";
  // The counterpart of the check above: with the same four jobs and a large budget the peak does
  // rise, by at least 80 MB. So it is the small budget that holds the memory down, not pictures
  // that never overlap.
  EXPECT_GT(together, oneAtATime + 80 * 1024) << together << " kB together, " << oneAtATime << " kB one at a time";
}

// The resident memory of a process, in bytes; 0 when it cannot be read.
qint64 residentBytes(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  // The line reads like "VmRSS:   2048 kB", which gives 2048 * 1024 = 2097152 bytes. A process
  // that has ended has no such line and gives 0.
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("VmRSS:\\s+([0-9]+) kB")).match(QString::fromLatin1(status.readAll()));
  return m.hasMatch() ? m.captured(1).toLongLong() * 1024 : 0;
}

// A 16384 x 16384 24-bit BMP of black pixels, as a sparse file: no disk
// space, and read as fast as memory.
void writeHugeBitmap(const QString& file) {
  constexpr std::uint32_t side = 16384;
  // 16384 * 16384 * 3 = 805306368, which still fits in 32 bits. A row is 49152 bytes, a multiple
  // of 4, so the rows need no padding.
  constexpr std::uint32_t pixelBytes = side * side * 3;
  QByteArray headers(54, '\0');
  const auto put32 = [&](int at, std::uint32_t v) {
    // BMP numbers are stored with the lowest byte first. The shift binds tighter than the &, so
    // each round takes one byte of the value.
    for (int i = 0; i < 4; ++i) headers[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
  };
  headers[0] = 'B';
  headers[1] = 'M';
  // The whole file's size, followed by the offset of the pixels, the length of the second header
  // (40), the width and the height.
  put32(2, 54 + pixelBytes);
  put32(10, 54);
  put32(14, 40);
  put32(18, side);
  put32(22, side);
  // One plane and 24 bits a pixel. Both fields are two bytes wide, but their values fit in the low
  // byte and the high one is already zero.
  headers[26] = 1;
  headers[28] = 24;
  put32(34, pixelBytes);
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  ASSERT_EQ(out.write(headers), 54);
  // Only the 54 header bytes are written. Making the file longer leaves a hole that reads as
  // zeros, and three zero bytes are a black pixel.
  ASSERT_TRUE(out.resize(54 + qint64{pixelBytes}));
}

// Ctrl-C on one huge picture ends the batch within a second, whatever step
// the picture is at: it is dropped, and nothing of it is left.
class HugePictureStop : public BatchCommand, public testing::WithParamInterface<qint64> {};

TEST_P(HugePictureStop, EndsWithinASecondAndLeavesNothing) {
  writeHugeBitmap(path(QStringLiteral("huge.bmp")));
  if (HasFatalFailure()) return;
  QProcess process;
  process.setWorkingDirectory(folder.path());
  process.start(QStringLiteral(MORVASK_BATCH_PROGRAM), {"--level1", "100", "--out", "done", "huge.bmp"});
  ASSERT_TRUE(process.waitForStarted());
  QElapsedTimer waiting;
  waiting.start();
  while (residentBytes(process.processId()) < GetParam() && process.state() == QProcess::Running &&
         waiting.elapsed() < 120000)
    QThread::msleep(2);
  ASSERT_EQ(process.state(), QProcess::Running) << "finished before it could be interrupted";
  QElapsedTimer stopping;
  stopping.start();
  ::kill(static_cast<pid_t>(process.processId()), SIGINT);
  ASSERT_TRUE(process.waitForFinished(10000));
  EXPECT_LT(stopping.elapsed(), 2000);  // a second, with room for the sanitizers
  EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
  EXPECT_EQ(process.exitCode(), SIGINT);
  EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError())
                  .contains(QRegularExpression(QStringLiteral(
                      "^interrupted: written 0 pages from 0 files, failed 0, skipped 0, not done 1 in [0-9.]+ s\n$"))));
  EXPECT_EQ(filesIn(QStringLiteral("done")), QStringList{});
}

// While the picture is read, and once both of its copies are in memory.
INSTANTIATE_TEST_SUITE_P(Table, HugePictureStop, testing::Values(qint64{200} << 20, qint64{1500} << 20),
                         [](const testing::TestParamInfo<qint64>& info) {
                           return info.param < (qint64{1} << 30) ? std::string("WhileReading") : std::string("Later");
                         });

// Scans: every kind in a folder, TIFF pages, the result formats and names.
class BatchScans : public BatchCommand {
 protected:
  // The scan picture as PNG, TIFF (of `pages` pages) or JPEG bytes, at 300 dpi.
  static scan_files::Bytes scanBytes(codecs::ScanKind kind, int width, int height, int pages = 1) {
    const QImage picture = batch_test::scanPicture(width, height);
    const auto sample = [picture](std::int32_t x, std::int32_t y, int c) -> std::uint32_t {
      const QRgb rgb = picture.pixel(x, y);
      return c == 0 ? qRed(rgb) : c == 1 ? qGreen(rgb) : qBlue(rgb);
    };
    if (kind == codecs::ScanKind::Png) {
      scan_files::PngLayout layout;
      layout.width = width;
      layout.height = height;
      layout.sample = sample;
      layout.pixelsPerMetre = 11811;
      return scan_files::pngFile(layout);
    }
    if (kind == codecs::ScanKind::Jpeg) {
      const scan_files::Words words = scan_files::wordsOf(width, height, [&](auto x, auto y) {
        return scan_files::rgb(sample(x, y, 0), sample(x, y, 1), sample(x, y, 2));
      });
      return scan_files::withJfifDensity(scan_files::jpegFile(words, scan_files::JpegKind::Colour), 1, 300, 300);
    }
    std::vector<scan_files::TiffPage> tiff(static_cast<std::size_t>(pages));
    for (scan_files::TiffPage& page : tiff) {
      page.width = width;
      page.height = height;
      page.compression = 5;  // LZW
      page.sample = sample;
      page.resolution = 300;
    }
    return scan_files::tiffFile(tiff);
  }
  QString scanFile(const QString& name, codecs::ScanKind kind, int width = 60, int height = 45, int pages = 1) {
    const scan_files::Bytes bytes = scanBytes(kind, width, height, pages);
    QDir().mkpath(QFileInfo(path(name)).path());
    return writeFile(name, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  }
  static scan_files::Read readResult(const QString& file, codecs::ScanKind kind) {
    const QByteArray bytes = bytesOf(file);
    return scan_files::readScan(kind, scan_files::Bytes(bytes.begin(), bytes.end()));
  }
};

TEST_F(BatchScans, MixedFolderGivesGroup4TiffsThatKeepTheResolution) {
  QImage bitmap = batch_test::scanPicture(60, 45);
  bitmap.setDotsPerMeterX(11811);
  bitmap.setDotsPerMeterY(11811);
  QDir().mkpath(path(QStringLiteral("scans")));
  ASSERT_TRUE(bitmap.save(path(QStringLiteral("scans/a.bmp")), "BMP"));
  scanFile(QStringLiteral("scans/b.PNG"), codecs::ScanKind::Png);
  scanFile(QStringLiteral("scans/c.tiff"), codecs::ScanKind::Tiff, 60, 45, 3);
  scanFile(QStringLiteral("scans/d.jpeg"), codecs::ScanKind::Jpeg);
  scanFile(QStringLiteral("scans/e.Tif"), codecs::ScanKind::Tiff);
  scanFile(QStringLiteral("scans/f.JPG"), codecs::ScanKind::Jpeg);
  writeFile(QStringLiteral("scans/notes.txt"), "x");
  writeFile(QStringLiteral("scans/picture.gif"), "GIF89a");
  const Result r = run({"--settings", settingsFile(), "--format", "tiff", "--out", "done", "scans"});
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(untimed(r.err),
            "left out, not pictures: scans/notes.txt, scans/picture.gif\n"
            "written 8 pages from 6 files, failed 0, skipped 0, left out 2 in S s\n");
  EXPECT_EQ(filesIn(QStringLiteral("done")), (QStringList{"a.tif", "b.tif", "c.tif", "d.tif", "e.tif", "f.tif"}));
  const scan_files::Read fromBitmap = readResult(path(QStringLiteral("done/a.tif")), codecs::ScanKind::Tiff);
  const scan_files::Read fromPng = readResult(path(QStringLiteral("done/b.tif")), codecs::ScanKind::Tiff);
  const scan_files::Read pages = readResult(path(QStringLiteral("done/c.tif")), codecs::ScanKind::Tiff);
  ASSERT_EQ(pages.pages, 3);
  // The same pixels give the same result whatever file they came in.
  EXPECT_EQ(fromPng.pictures.at(0), fromBitmap.pictures.at(0));
  for (const scan_files::Words& page : pages.pictures) EXPECT_EQ(page, fromBitmap.pictures.at(0));
  for (const char* name : {"a.tif", "b.tif", "c.tif", "d.tif", "e.tif", "f.tif"}) {
    const scan_files::Read result = readResult(path(QStringLiteral("done/") + QLatin1String(name)), codecs::ScanKind::Tiff);
    ASSERT_TRUE(result.info.at(0).resolution) << name;
    EXPECT_NEAR(result.info.at(0).resolution->pixelsPerMetreX(), 11811, 1) << name;
  }
}

TEST_F(BatchScans, ResultNamesFollowTheFormat) {
  // Twelve pages, so that the page numbers need two digits: book-01 to book-12. One-page pictures
  // get no number at all.
  scanFile(QStringLiteral("book.tif"), codecs::ScanKind::Tiff, 30, 20, 12);
  scanFile(QStringLiteral("page7.png"), codecs::ScanKind::Png);
  scan(QStringLiteral("plain.bmp"));
  struct Case {
    const char* format;
    QStringList written;
  };
  QStringList bookPngs, bookBmps;
  for (int page = 1; page <= 12; ++page) {
    bookPngs << QStringLiteral("book-%1.png").arg(page, 2, 10, QLatin1Char('0'));
    bookBmps << QStringLiteral("book-%1.bmp").arg(page, 2, 10, QLatin1Char('0'));
  }
  const Case cases[] = {
      {"tiff", {"book.tif", "page7.tif", "plain.tif"}},
      {"png", bookPngs + QStringList{"page7.png", "plain.png"}},
      {"bmp", bookBmps + QStringList{"page7.bmp", "plain.bmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const QString out = QStringLiteral("out-") + QLatin1String(c.format);
    const Result r = run({"--level1", "128", "--format", c.format, "--out", out, "book.tif", "page7.png", "plain.bmp"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    QStringList expected = c.written;
    // Put into the order of filesIn(), which sorts by character code as well.
    expected.sort();
    EXPECT_EQ(filesIn(out), expected);
  }
  EXPECT_EQ(readResult(path(QStringLiteral("out-tiff/book.tif")), codecs::ScanKind::Tiff).pages, 12);
  // Page 12 is the picture at index 11 of the TIFF. Equal pixels show that the numbered files
  // follow the order of the pages.
  EXPECT_EQ(readResult(path(QStringLiteral("out-png/book-12.png")), codecs::ScanKind::Png).pictures.at(0),
            readResult(path(QStringLiteral("out-tiff/book.tif")), codecs::ScanKind::Tiff).pictures.at(11));
}

TEST_F(BatchScans, ClashingNamesAndUnknownFormatsStopBeforeAnyWork) {
  scanFile(QStringLiteral("page.png"), codecs::ScanKind::Png);
  scanFile(QStringLiteral("page.jpg"), codecs::ScanKind::Jpeg);
  // With two pages the results are book-1.png and book-2.png, and the second is also the name that
  // book-2.png would get. Such a clash can only be seen by counting the pages before any picture
  // is processed.
  scanFile(QStringLiteral("book.tif"), codecs::ScanKind::Tiff, 30, 20, 2);
  scanFile(QStringLiteral("book-2.png"), codecs::ScanKind::Png);
  struct Case {
    QStringList arguments;
    const char* says;
  };
  const Case cases[] = {
      {{"--format", "tiff", "page.png", "page.jpg"}, "page.png and page.jpg would both be saved as done/page.tif"},
      {{"--format", "png", "book.tif", "book-2.png"}, "book.tif and book-2.png would both be saved as done/book-2.png"},
      {{"--format", "gif", "page.png"}, "--format is bmp, tiff or png, not \"gif\""},
  };
  for (const Case& c : cases) {
    const Result r = run(QStringList{"--level1", "128", "--out", "done"} + c.arguments);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("done")))) << c.says;
  }
}

TEST_F(BatchScans, HostileScansFailWithTheirMessageAndWriteNothing) {
  const scan_files::Bytes png = scanBytes(codecs::ScanKind::Png, 60, 45);
  writeFile(QStringLiteral("cut.png"), QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size() / 2)));
  writeFile(QStringLiteral("words.tif"), "not a TIFF at all");
  scanFile(QStringLiteral("good.jpg"), codecs::ScanKind::Jpeg);
  const Result r = run({"--level1", "128", "--format", "tiff", "--out", "done", "cut.png", "words.tif", "good.jpg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(untimed(r.err),
            "cut.png: PNG file ends early.\n"
            "words.tif: TIFF image is not valid: Not a TIFF or MDI file, bad magic number 28526 (0x6f6e)\n"
            "written 1 page from 1 file, failed 2, skipped 0 in S s\n");
  EXPECT_EQ(filesIn(QStringLiteral("done")), QStringList{"good.tif"});
}

// A page of text: light paper, dark strokes in lines from edge to edge (four
// rows in every twenty, three columns in every seven).
bool inkAt(std::int32_t x, std::int32_t y) { return y % 20 >= 8 && y % 20 < 12 && x % 7 < 3; }

// The share of black pixels, and whether every stroke pixel is black and
// every paper pixel white.
struct InkCount {
  double share = 0;
  bool strokesKept = true;
  bool paperKept = true;
};
InkCount inkOf(const scan_files::Words& page) {
  InkCount count;
  std::int64_t black = 0;
  for (std::int32_t y = 0; y < page.height; ++y) {
    for (std::int32_t x = 0; x < page.width; ++x) {
      const bool isBlack = (page.at(x, y) & 0xffffff) == 0;
      black += isBlack;
      if (x == 0 || y == 0) continue;  // never binarized: they take the paper's colour
      if (inkAt(x, y) && !isBlack) count.strokesKept = false;
      if (!inkAt(x, y) && isBlack) count.paperKept = false;
    }
  }
  count.share = page.pixels.empty() ? 0 : double(black) / double(page.pixels.size());
  return count;
}

// Without a settings file, dark ink on white paper in a Group 4 TIFF; a
// settings file's object colour holds; --paper black is the window's start.
TEST_F(BatchScans, WithoutSettingsTheDefaultIsDarkInkOnWhitePaperAsGroup4) {
  constexpr std::int32_t width = 130, height = 100;
  scan_files::PngLayout layout;
  layout.width = width;
  layout.height = height;
  layout.sample = [](std::int32_t x, std::int32_t y, int) -> std::uint32_t { return inkAt(x, y) ? 30 : 220; };
  const scan_files::Bytes png = scan_files::pngFile(layout);
  writeFile(QStringLiteral("page.png"), QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())));
  settings::Settings blackObjects;
  blackObjects.level1 = "128";
  blackObjects.objectColour = 0;
  writeFile(QStringLiteral("black.json"), QByteArray::fromStdString(settings::formatSettings(blackObjects)));
  struct Case {
    const char* out;
    QStringList options;
    bool whitePaper;
  };
  const Case cases[] = {
      {"level", {"--level1", "128"}, true},
      {"otsu", {"--grid", "otsu"}, true},
      {"otsu-smooth", {"--grid", "otsu", "--smooth", "--cells", "3"}, true},
      {"alias", {"--level1", "128", "--white-objects"}, true},
      {"black", {"--level1", "128", "--paper", "black"}, false},
      {"settings", {"--settings", "black.json"}, false},
      {"settings-white", {"--settings", "black.json", "--paper", "white"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const Result r = runAsGiven(QStringList(c.options) << "--out" << c.out << "page.png");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(filesIn(QString::fromLatin1(c.out)), QStringList{"page.tif"});
    const scan_files::Read result = readResult(path(QStringLiteral("%1/page.tif").arg(c.out)), codecs::ScanKind::Tiff);
    ASSERT_EQ(result.pages, 1);
    const InkCount ink = inkOf(result.pictures.at(0));
    if (c.whitePaper) {
      // Every stroke, those in the strips the 9 x 9 cells of 14 x 11 do not
      // reach (columns 127 to 129, row 99) too.
      EXPECT_TRUE(ink.strokesKept);
      EXPECT_TRUE(ink.paperKept);
      EXPECT_GT(ink.share, 0.05);
      EXPECT_LT(ink.share, 0.10);
    } else {
      EXPECT_GT(ink.share, 0.90);
    }
  }
}

// --recursive reads the subfolders and mirrors them under --out; without it
// they are named on stderr, and so are the files left out, cut short.
TEST_F(BatchScans, RecursiveMirrorsSubfoldersAndWhatIsLeftOutIsNamed) {
  scanFile(QStringLiteral("scans/c.png"), codecs::ScanKind::Png);
  scanFile(QStringLiteral("scans/vol 1/a.png"), codecs::ScanKind::Png);
  scanFile(QStringLiteral("scans/vol 1/deep/b.tif"), codecs::ScanKind::Tiff, 60, 45, 2);
  QDir().mkpath(path(QStringLiteral("scans/empty")));
  for (int i = 1; i <= 7; ++i) writeFile(QStringLiteral("scans/vol 1/note%1.txt").arg(i), "x");
  ASSERT_EQ(symlink("vol 1", QFile::encodeName(path(QStringLiteral("scans/link"))).constData()), 0);

  Result r = runAsGiven({"--level1", "128", "--out", "flat", "scans"});
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(untimed(r.err),
            "subfolders not read (--recursive reads them): scans/empty, scans/link, scans/vol 1\n"
            "written 1 page from 1 file, failed 0, skipped 0 in S s\n");

  r = runAsGiven({"--level1", "128", "--recursive", "--out", "done", "scans"});
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(untimed(r.err),
            "folders not read (links or the results' folder): scans/link\n"
            "left out, not pictures: scans/vol 1/note1.txt, scans/vol 1/note2.txt, scans/vol 1/note3.txt, "
            "scans/vol 1/note4.txt, scans/vol 1/note5.txt and 2 more (7 in all)\n"
            "written 4 pages from 3 files, failed 0, skipped 0, left out 7 in S s\n");
  EXPECT_EQ(filesIn(QStringLiteral("done")), QStringList{"c.tif"});
  EXPECT_EQ(filesIn(QStringLiteral("done/vol 1")), QStringList{"a.tif"});
  EXPECT_EQ(filesIn(QStringLiteral("done/vol 1/deep")), QStringList{"b.tif"});
  EXPECT_EQ(readResult(path(QStringLiteral("done/vol 1/deep/b.tif")), codecs::ScanKind::Tiff).pages, 2);
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("done/empty"))));

  // The results' folder inside the scans is not read as scans.
  r = runAsGiven({"--level1", "128", "--recursive", "--format", "png", "--out", "scans/out", "scans"});
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  r = runAsGiven({"--level1", "128", "--recursive", "--format", "png", "--out", "scans/out", "scans"});
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("folders not read (links or the results' folder): scans/link, scans/out\n")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("written 0 pages from 0 files, failed 0, skipped 4")) << r.err.toStdString();
  EXPECT_EQ(filesIn(QStringLiteral("scans/out/vol 1/deep")), (QStringList{"b-1.png", "b-2.png"}));
}

// A dry run says what each input would give and writes nothing; its status
// is a real run's.
TEST_F(BatchScans, DryRunPrintsWhatWouldBeDoneWritesNothingAndFailsAsARunWould) {
  scanFile(QStringLiteral("scans/book.tif"), codecs::ScanKind::Tiff, 60, 45, 3);
  scanFile(QStringLiteral("scans/page 2.png"), codecs::ScanKind::Png);
  scanFile(QStringLiteral("scans/done.png"), codecs::ScanKind::Png);
  writeFile(QStringLiteral("scans/notes.txt"), "x");
  QDir().mkpath(path(QStringLiteral("out")));
  writeFile(QStringLiteral("out/done.tif"), "older");
  const QStringList common{"--grid", "otsu", "--out", "out", "scans"};
  Result r = runAsGiven(QStringList{"--dry-run"} + common);
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.toStdString(),
            "scans/book.tif -> out/book.tif, 3 pages\n"
            "scans/page 2.png -> out/page 2.tif, 1 page\n");
  EXPECT_EQ(untimed(r.err),
            "left out, not pictures: scans/notes.txt\n"
            "scans/done.png: skipped, out/done.tif exists\n"
            "dry run, nothing written: would write 4 pages from 2 files, would fail 0, would skip 1, left out 1 in S s\n");
  EXPECT_EQ(filesIn(QStringLiteral("out")), QStringList{"done.tif"});

  r = runAsGiven({"--dry-run", "--format", "png", "--level1", "128", "--out", "never", "scans/book.tif"});
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.toStdString(),
            "scans/book.tif -> never/book-1.png, 1 page\n"
            "scans/book.tif -> never/book-2.png, 1 page\n"
            "scans/book.tif -> never/book-3.png, 1 page\n");
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("never"))));

  writeFile(QStringLiteral("scans/broken.png"), "not a PNG");
  const Result dry = runAsGiven(QStringList{"--dry-run"} + common);
  const Result real = runAsGiven(common);
  EXPECT_EQ(dry.status, 1);
  EXPECT_EQ(real.status, dry.status);
  EXPECT_TRUE(dry.err.contains("scans/broken.png: ")) << dry.err.toStdString();
  EXPECT_TRUE(real.err.contains("written 4 pages from 2 files, failed 1, skipped 1")) << real.err.toStdString();
}

// Every page of a TIFF that goes whole into one result is costed before
// any is decoded: a file whose first page is one pixel and whose second is
// larger than the budget runs alone, as such a picture does.
TEST_F(BatchScans, APageLargerThanTheBudgetAfterASmallOneRunsAlone) {
  std::vector<scan_files::TiffPage> pages;
  for (const int side : {1, 3000}) {
    pages.push_back(scan_files::tiffPage(side, side * 5 / 6 + 1, 1, 8, 1 /* min-is-black */, 5 /* LZW */,
                                         [](std::int32_t x, std::int32_t y, int) -> std::uint32_t { return (x ^ y) & 0xFF; }));
  }
  const scan_files::Bytes book = scan_files::tiffFile(pages);
  QDir().mkpath(path(QStringLiteral("scans")));
  for (int i = 0; i < 4; ++i)
    writeFile(QStringLiteral("scans/b%1.tif").arg(i), QByteArray(reinterpret_cast<const char*>(book.data()), qsizetype(book.size())));
  const auto peak = [&](const char* jobs, const char* memory, const QString& out) {
    return peakKilobytesOf({"--jobs", jobs, "--memory", memory, "--format", "tiff", "--level1", "150", "--out", path(out),
                            path("scans")});
  };
  const long oneAtATime = peak("1", "8G", QStringLiteral("one"));
  const long alone = peak("4", "1K", QStringLiteral("alone"));
  ASSERT_GT(oneAtATime, 0);
  ASSERT_GT(alone, 0);
  EXPECT_EQ(filesIn(QStringLiteral("alone")).size(), 4);
  EXPECT_EQ(readResult(path(QStringLiteral("alone/b3.tif")), codecs::ScanKind::Tiff).pages, 2);
  // The large page in work takes about 60 MB (source and work picture).
  EXPECT_LT(alone, oneAtATime + 40 * 1024) << alone << " kB alone, " << oneAtATime << " kB one at a time";
}

// The README's promise with --out the input folder: a rerun of the same
// command skips every result there, in each format, --overwrite or not,
// and changes nothing. Two inputs of one result name are still refused.
TEST_F(BatchScans, ARerunIntoTheInputFolderSkipsItsResults) {
  struct Case {
    const char* format;
    std::vector<std::pair<QString, QString>> results;  // input, result, in order
  };
  const Case cases[] = {
      {"tiff", {{"a.jpg", "a.tif"}, {"b.png", "b.tif"}, {"c.bmp", "c.tif"}}},
      {"png", {{"a.jpg", "a.png"}, {"book.tif", "book-1.png"}, {"book.tif", "book-2.png"}, {"c.bmp", "c.png"}}},
      {"bmp", {{"a.jpg", "a.bmp"}, {"book.tif", "book-1.bmp"}, {"book.tif", "book-2.bmp"}, {"c.png", "c.bmp"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const QString folder = QStringLiteral("s-") + QLatin1String(c.format);
    QStringList all;
    for (const auto& [input, result] : c.results) {
      all << input << result;
      const QString name = folder + '/' + input;
      if (QFileInfo::exists(path(name))) continue;
      if (input.endsWith(QLatin1String(".bmp"))) scan(name);
      if (input.endsWith(QLatin1String(".png"))) scanFile(name, codecs::ScanKind::Png);
      if (input.endsWith(QLatin1String(".jpg"))) scanFile(name, codecs::ScanKind::Jpeg);
      if (input.endsWith(QLatin1String(".tif"))) scanFile(name, codecs::ScanKind::Tiff, 60, 45, 2);
    }
    all.removeDuplicates();
    all.sort();
    const QStringList command{"--level1", "150", "--format", c.format, "--out", folder, folder};
    const Result first = run(command);
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(untimed(first.err), QStringLiteral("written %1 pages from 3 files, failed 0, skipped 0 in S s\n")
                                      .arg(c.results.size())
                                      .toStdString());
    ASSERT_EQ(filesIn(folder), all);
    std::map<QString, QByteArray> before;
    for (const QString& name : all) before[name] = bytesOf(path(folder + '/' + name));
    QString skipped;
    for (const auto& [input, result] : c.results) skipped += QStringLiteral("%1/%2: skipped, %1/%3 exists\n").arg(folder, input, result);
    skipped += QStringLiteral("written 0 pages from 0 files, failed 0, skipped %1 in S s\n").arg(c.results.size());
    for (const QStringList& extra : {QStringList{}, QStringList{"--overwrite"}}) {
      SCOPED_TRACE(extra.join(' ').toStdString());
      const Result again = run(extra + command);
      EXPECT_EQ(again.status, 0) << again.err.toStdString();
      EXPECT_EQ(untimed(again.err), skipped.toStdString());
      EXPECT_EQ(filesIn(folder), all);
      for (const QString& name : all) EXPECT_EQ(bytesOf(path(folder + '/' + name)), before[name]) << name.toStdString();
    }
  }
  scanFile(QStringLiteral("s-tiff/a.png"), codecs::ScanKind::Png);
  const Result clash = run({"--level1", "150", "--format", "tiff", "--out", "s-tiff", "s-tiff"});
  EXPECT_EQ(clash.status, 2);
  EXPECT_TRUE(clash.err.contains("s-tiff/a.jpg and s-tiff/a.png would both be saved as s-tiff/a.tif")) << clash.err.toStdString();
}

// The README's recipe: the Group 4 results into a PDF whose pages are as
// large as the paper the resolution says.
TEST_F(BatchScans, Img2pdfMakesA4PagesOfTheGroup4Data) {
  const QString img2pdf = QStandardPaths::findExecutable(QStringLiteral("img2pdf"));
  const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
  const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
  if (img2pdf.isEmpty() || pdfinfo.isEmpty() || pdfimages.isEmpty())
    GTEST_SKIP() << "img2pdf or poppler-utils is not installed";
  constexpr int width = 2480, height = 3508;  // A4 at 300 dots per inch
  scanFile(QStringLiteral("scans/page1.png"), codecs::ScanKind::Png, width, height);
  scanFile(QStringLiteral("scans/page2.tif"), codecs::ScanKind::Tiff, width, height);
  Result r = run({"--level1", "128", "--format", "tiff", "--out", "done", "scans"});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();

  // Runs one of the tools in the test's folder and returns its standard output. Its checks do not
  // end the test, so a tool that fails is also noticed where its output is read.
  const auto tool = [&](const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
  };
  tool(img2pdf, {"done/page1.tif", "done/page2.tif", "-o", "book.pdf"});
  const QString info = tool(pdfinfo, {"-f", "1", "-l", "2", "book.pdf"});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
  const QRegularExpression pageSize(QStringLiteral("Page\\s+\\d size:\\s+([0-9.]+) x ([0-9.]+) pts"));
  int sizes = 0;
  // The loop's step counts the matches, so the check after it proves that both pages reported a
  // size.
  for (auto match = pageSize.globalMatch(info); match.hasNext(); ++sizes) {
    const QRegularExpressionMatch page = match.next();
    // A point is 1/72 inch: 2480 / 300 * 72 = 595.2 and 3508 / 300 * 72 = 841.92, rounded to 595
    // and 842. A lost resolution would give pages of another size.
    EXPECT_EQ(qRound(page.captured(1).toDouble()), 595) << info.toStdString();
    EXPECT_EQ(qRound(page.captured(2).toDouble()), 842) << info.toStdString();
  }
  EXPECT_EQ(sizes, 2) << info.toStdString();
  // page num type width height color comp bpc enc ...: both images CCITT.
  const QStringList images = tool(pdfimages, {"-list", "book.pdf"}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
  // The first two lines, the headings and the rule below them, have been dropped, which leaves one
  // line for each page's image.
  ASSERT_EQ(images.size(), 2);
  for (const QString& line : images) {
    const QStringList columns = line.simplified().split(QLatin1Char(' '));
    // Columns 3 and 4 are the width and the height, 7 the bits per component and 8 the encoding,
    // so at least nine have to be there. One bit and "ccitt" show that the Group 4 data went into
    // the PDF as it was.
    ASSERT_GE(columns.size(), 9) << line.toStdString();
    EXPECT_EQ(columns[3], QString::number(width));
    EXPECT_EQ(columns[4], QString::number(height));
    EXPECT_EQ(columns[7], "1");
    EXPECT_EQ(columns[8], "ccitt") << line.toStdString();
  }
}

// A list's names are bytes, a line each or ended by NUL; a folder in it
// stands for its pictures, and a missing name fails as on the command line.
TEST_F(BatchCommand, FilesFromGivesNamesAsBytesOneALineOrEndedByNul) {
  QDir().mkpath(path(QStringLiteral("scans")));
  scanNamed("scans/a b.bmp");
  scanNamed("scans/caf\xe9.bmp", 1);
  scanNamed("scans/two\nlines.bmp", 2);
  scanNamed("scans/ lead.bmp", 3);
  scan(QStringLiteral("more/m.bmp"));
  const QString missing = QStringLiteral("missing.bmp: Cannot open file \"%1\". No such file or directory.\n")
                              .arg(path(QStringLiteral("missing.bmp")));

  writeFile(QStringLiteral("list.txt"), "scans/a b.bmp\nscans/caf\xe9.bmp\n\nmissing.bmp\nmore\nscans/ lead.bmp\n");
  Result r = run({"--level1", "150", "--out", "lines", "--files-from", "list.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(untimed(r.err), (missing + "written 4 pages from 4 files, failed 1, skipped 0 in S s\n").toStdString());
  EXPECT_EQ(namesIn(QStringLiteral("lines")), (QList<QByteArray>{" lead.bmp", "a b.bmp", "caf\xe9.bmp", "m.bmp"}));
  // The same names on the command line fail with the same line.
  r = run({"--level1", "150", "--out", "args", "missing.bmp"});
  EXPECT_EQ(untimed(r.err), (missing + "written 0 pages from 0 files, failed 1, skipped 0 in S s\n").toStdString());

  // From stdin, ended by NUL as find -print0 ends them, beside an argument.
  r = runWithInput({"--level1", "150", "--out", "nul", "-0", "--files-from", "-", "more/m.bmp"},
                   QByteArray("scans/two\nlines.bmp") + '\0' + "scans/a b.bmp" + '\0');
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(untimed(r.err), "written 3 pages from 3 files, failed 0, skipped 0 in S s\n");
  EXPECT_EQ(namesIn(QStringLiteral("nul")), (QList<QByteArray>{"a b.bmp", "m.bmp", "two\nlines.bmp"}));
  EXPECT_EQ(bytesOf(path(QStringLiteral("nul/m.bmp"))), bytesOf(path(QStringLiteral("lines/m.bmp"))));

  // An empty list does nothing, and says so.
  r = runWithInput({"--level1", "150", "--out", "none", "--files-from", "-"}, {});
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(untimed(r.err), "written 0 pages from 0 files, failed 0, skipped 0 in S s\n");

  // A list that cannot be read is a usage error, before any work.
  struct Case {
    QStringList arguments;
    const char* says;
  };
  const Case refused[] = {
      {{"--files-from", "absent.txt"}, "--files-from absent.txt: No such file or directory"},
      {{"--files-from", "scans"}, "--files-from scans: Is a directory"},
      {{"-0", "more/m.bmp"}, "-0 needs --files-from"},
  };
  for (const Case& c : refused) {
    r = run(QStringList{"--level1", "150", "--out", "never"} + c.arguments);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("never")))) << c.says;
  }
}

// N runs, each told its K, do every picture once: the inputs sorted by their
// bytes, every N-th from the K-th; a rerun of one does what is left of its share.
TEST_F(BatchCommand, ShardsDoEveryPictureOnceAndARerunWhatIsLeft) {
  const QStringList names{"b.bmp", "B.bmp", "_x.bmp", "a.bmp", "c 1.bmp", "c.bmp", "Z.bmp"};
  int seed = 0;
  for (const QString& name : names) scan(QStringLiteral("scans/") + name, 40, 30, seed++);
  // The inputs as the runs see them: the folder's and a missing one, and a
  // picture named twice.
  const QStringList arguments{"--level1", "150", "--out", "done", "scans", "gone.bmp", "./scans/a.bmp"};
  std::vector<std::string> inputs{"gone.bmp"};
  for (const QString& name : names) inputs.push_back("scans/" + name.toStdString());
  std::sort(inputs.begin(), inputs.end());
  constexpr int shards = 3;
  const auto share = [&](int k) {
    QList<QByteArray> results;
    for (std::size_t i = static_cast<std::size_t>(k - 1); i < inputs.size(); i += shards) {
      if (inputs[i] != "gone.bmp") results << QByteArray::fromStdString(inputs[i].substr(6));
    }
    std::sort(results.begin(), results.end());
    return results;
  };
  const auto gone = [&](int k) {
    for (std::size_t i = static_cast<std::size_t>(k - 1); i < inputs.size(); i += shards) {
      if (inputs[i] == "gone.bmp") return true;
    }
    return false;
  };
  const auto summary = [&](int written, int failed, int skipped) {
    return "written " + std::to_string(written) + (written == 1 ? " page from " : " pages from ") +
           std::to_string(written) + (written == 1 ? " file" : " files") + ", failed " + std::to_string(failed) +
           ", skipped " + std::to_string(skipped) + " in S s\n";
  };
  const auto runShard = [&](int k) {
    return run(QStringList{"--shard", QStringLiteral("%1/%2").arg(k).arg(shards)} + arguments);
  };
  const auto goneLine = QStringLiteral("gone.bmp: Cannot open file \"%1\". No such file or directory.\n")
                            .arg(path(QStringLiteral("gone.bmp")))
                            .toStdString();

  QList<QByteArray> all;
  for (int k = 1; k <= shards; ++k) {
    const QList<QByteArray> before = namesIn(QStringLiteral("done"));
    const Result r = runShard(k);
    EXPECT_EQ(r.status, gone(k) ? 1 : 0) << k;
    const auto written = static_cast<int>(share(k).size());
    EXPECT_EQ(untimed(r.err), (gone(k) ? goneLine : std::string()) + summary(written, gone(k), 0)) << k;
    QList<QByteArray> added;
    for (const QByteArray& name : namesIn(QStringLiteral("done")))
      if (!before.contains(name)) added << name;
    EXPECT_EQ(added, share(k)) << k;
    all += added;
  }
  std::sort(all.begin(), all.end());
  QList<QByteArray> every;
  for (const QString& name : names) every << name.toUtf8();
  std::sort(every.begin(), every.end());
  EXPECT_EQ(all, every);

  // One share's results lost: its rerun does them again, the others' reruns nothing.
  for (const QByteArray& name : share(2)) ASSERT_TRUE(QFile::remove(path(QStringLiteral("done/") + name)));
  const QByteArray kept = bytesOf(path(QStringLiteral("done/") + share(1).front()));
  for (const int k : {1, 3}) {
    const Result r = runShard(k);
    const auto skipped = static_cast<int>(share(k).size());
    std::string expected = gone(k) ? goneLine : std::string();
    QStringList lines;
    for (const QByteArray& name : share(k)) lines << QStringLiteral("scans/%1: skipped, done/%1 exists").arg(name);
    for (const QString& line : lines) expected += line.toStdString() + "\n";
    EXPECT_EQ(untimed(r.err), untimed(QString::fromStdString(expected + summary(0, gone(k), skipped)).replace(" in S s", " in 0.0 s")))
        << k;
  }
  EXPECT_EQ(bytesOf(path(QStringLiteral("done/") + share(1).front())), kept);
  const Result again = runShard(2);
  EXPECT_EQ(untimed(again.err), (gone(2) ? goneLine : std::string()) + summary(static_cast<int>(share(2).size()), gone(2), 0));
  EXPECT_EQ(namesIn(QStringLiteral("done")), every);
}

}  // namespace

// --cells 9 is the window's grid: the very files of a run without it. Finer
// cells and the smooth threshold give results of their own.
TEST_F(BatchCommand, NineCellsAreTodaysResultAndFinerOnesTheirOwn) {
  QDir().mkpath(path(QStringLiteral("scans")));
  ASSERT_TRUE(batch_test::inkedScanPicture(130, 100).save(path(QStringLiteral("scans/a.bmp")), "BMP"));
  ASSERT_TRUE(batch_test::inkedScanPicture(97, 61).save(path(QStringLiteral("scans/b.bmp")), "BMP"));
  const QString settings = settingsFile();
  struct Run {
    const char* out;
    QStringList options;
  };
  const Run runs[] = {
      {"fixed", {"--settings", settings}},
      {"fixed9", {"--settings", settings, "--cells", "9"}},
      {"auto", {"--level1", "150", "--grid", "auto"}},
      {"auto9", {"--level1", "150", "--grid", "auto", "--cells", "9"}},
      {"otsu", {"--level1", "150", "--grid", "otsu"}},
      {"otsu9", {"--level1", "150", "--grid", "otsu", "--cells=9"}},
      {"auto27", {"--level1", "150", "--grid", "auto", "--cells", "27"}},
      {"smooth", {"--level1", "150", "--grid", "otsu", "--smooth"}},
      {"finer", {"--level1", "150", "--grid", "otsu", "--cells", "27", "--smooth"}},
  };
  for (const Run& each : runs) {
    const Result r = run(QStringList(each.options) << "--out" << each.out << "scans");
    ASSERT_EQ(r.status, 0) << each.out << ": " << r.err.toStdString();
    EXPECT_EQ(untimed(r.err), "written 2 pages from 2 files, failed 0, skipped 0 in S s\n") << each.out;
  }
  for (const char* name : {"a.bmp", "b.bmp"}) {
    auto bytes = [&](const char* out) { return bytesOf(path(QString::fromLatin1(out) + "/" + name)); };
    EXPECT_FALSE(bytes("fixed").isEmpty());
    EXPECT_EQ(bytes("fixed9"), bytes("fixed")) << name;
    EXPECT_EQ(bytes("auto9"), bytes("auto")) << name;
    EXPECT_EQ(bytes("otsu9"), bytes("otsu")) << name;
    EXPECT_NE(bytes("auto27"), bytes("auto")) << name;
    EXPECT_NE(bytes("smooth"), bytes("otsu")) << name;
    EXPECT_NE(bytes("finer"), bytes("smooth")) << name;
    EXPECT_EQ(QImage(path(QStringLiteral("finer/") + name)).size(), QImage(path(QStringLiteral("scans/") + name)).size());
  }
  const Result refused = run({"--cells", "27", "--settings", settings, "--out", "never", "scans"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_FALSE(QDir(path(QStringLiteral("never"))).exists());
}
