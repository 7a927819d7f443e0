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

#include "codecs/scan_reader.h"
#include "scan_files.h"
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
  EXPECT_EQ(untimed(r.err), "written 2, failed 0, skipped 0, left out 1 in S s\n");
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
                                           "written 1, failed 5, skipped 0 in S s\n")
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
      scan_files::PngSpec spec;
      spec.width = width;
      spec.height = height;
      spec.sample = sample;
      spec.pixelsPerMetre = 11811;
      return scan_files::pngFile(spec);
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
  EXPECT_EQ(untimed(r.err), "written 6, failed 0, skipped 0, left out 2 in S s\n");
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
    expected.sort();
    EXPECT_EQ(filesIn(out), expected);
  }
  EXPECT_EQ(readResult(path(QStringLiteral("out-tiff/book.tif")), codecs::ScanKind::Tiff).pages, 12);
  EXPECT_EQ(readResult(path(QStringLiteral("out-png/book-12.png")), codecs::ScanKind::Png).pictures.at(0),
            readResult(path(QStringLiteral("out-tiff/book.tif")), codecs::ScanKind::Tiff).pictures.at(11));
}

TEST_F(BatchScans, ClashingNamesAndUnknownFormatsStopBeforeAnyWork) {
  scanFile(QStringLiteral("page.png"), codecs::ScanKind::Png);
  scanFile(QStringLiteral("page.jpg"), codecs::ScanKind::Jpeg);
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
    const Result r = run(QStringList{"--out", "done"} + c.arguments);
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
            "written 1, failed 2, skipped 0 in S s\n");
  EXPECT_EQ(filesIn(QStringLiteral("done")), QStringList{"good.tif"});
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
  for (auto match = pageSize.globalMatch(info); match.hasNext(); ++sizes) {
    const QRegularExpressionMatch page = match.next();
    EXPECT_EQ(qRound(page.captured(1).toDouble()), 595) << info.toStdString();
    EXPECT_EQ(qRound(page.captured(2).toDouble()), 842) << info.toStdString();
  }
  EXPECT_EQ(sizes, 2) << info.toStdString();
  // page num type width height color comp bpc enc ...: both images CCITT.
  const QStringList images = tool(pdfimages, {"-list", "book.pdf"}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
  ASSERT_EQ(images.size(), 2);
  for (const QString& line : images) {
    const QStringList columns = line.simplified().split(QLatin1Char(' '));
    ASSERT_GE(columns.size(), 9) << line.toStdString();
    EXPECT_EQ(columns[3], QString::number(width));
    EXPECT_EQ(columns[4], QString::number(height));
    EXPECT_EQ(columns[7], "1");
    EXPECT_EQ(columns[8], "ccitt") << line.toStdString();
  }
}

}  // namespace
