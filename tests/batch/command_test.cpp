// morvask55-batch run as a user runs it: exit status, stderr lines, skipping,
// folders, usage errors found before any work, Ctrl-C, and GNU parallel.
#include <gtest/gtest.h>

#include <signal.h>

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

  // Runs the program in the test's folder.
  Result run(const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(QStringLiteral(MORVASK_BATCH_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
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
      {{"--out", "done", "one/page.bmp", "two/page.bmp"}, "one/page.bmp and two/page.bmp would both be saved as done/page.bmp"},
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
  QStringList arguments{"--out", "done", "--jobs", "2"};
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
  EXPECT_TRUE(err.contains(QRegularExpression(QStringLiteral("^written [0-9]+, failed 0, skipped 0 in [0-9.]+ s\n$"))))
      << err.toStdString();

  const QStringList written = filesIn(QStringLiteral("done"));
  EXPECT_LT(written.size(), pictures);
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
  process.start(script, {"-qec", QStringLiteral("%1 --out done page.bmp").arg(MORVASK_BATCH_PROGRAM), "/dev/null"});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString terminal = QString::fromUtf8(process.readAllStandardOutput());
  EXPECT_TRUE(terminal.contains("] 1/1, ")) << terminal.toStdString();
  EXPECT_TRUE(terminal.contains("written 1, failed 0, skipped 0 in ")) << terminal.toStdString();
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
    EXPECT_EQ(untimed(r.err), "written 2, failed 0, skipped 0 in S s\n") << each.out;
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
