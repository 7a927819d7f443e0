// The program's command line: what it asks for, the scan it names opened in
// the real window as "открыть скан" opens it once the window has started,
// and --help and --version, which print without reaching a window system.
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include "main/start_up.h"
#include "platform/pixels_of.h"
#include "scan_files.h"
#include "window_fixture.h"

namespace {

using start_up::Request;

// Asking for help or the version wins over a file and over an unknown option in these cases, while
// "--" turns what follows into a file name even if it starts with a dash. A file is expected only
// with Window, a message only with Refused.
TEST(StartArguments, HelpVersionOneFileOrARefusal) {
  using Kind = Request::Kind;
  const struct {
    QStringList arguments;
    Kind kind;
    const char* file;
  } cases[] = {
      {{}, Kind::Window, ""},
      {{"scan.png"}, Kind::Window, "scan.png"},
      {{"--", "-odd.png"}, Kind::Window, "-odd.png"},
      {{"--", "--help"}, Kind::Window, "--help"},  // a file's name after "--"
      {{"--help"}, Kind::Help, ""},
      {{"scan.png", "--version"}, Kind::Version, ""},
      {{"--bogus", "--help"}, Kind::Help, ""},
      {{"--bogus"}, Kind::Refused, ""},
      {{"-x", "scan.png"}, Kind::Refused, ""},
      {{"a.png", "b.png"}, Kind::Refused, ""},
  };
  for (const auto& c : cases) {
    const Request request = start_up::parseArguments(c.arguments);
    EXPECT_EQ(request.kind, c.kind) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(request.file, QString::fromUtf8(c.file)) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(request.message.isEmpty(), c.kind != Kind::Refused) << c.arguments.join(' ').toStdString();
  }
}

class StartUpFile : public WindowTest {
 protected:
  // Runs the event loop until the source pane or the error box changed.
  void waitForTheOpen() {
    // Gives up after 30 seconds without failing, leaving that to the callers' checks. It returns
    // at once if a picture or an error is already there, so it can wait only for the first open of
    // a test.
    QElapsedTimer waiting;
    waiting.start();
    while (form->Image1->Picture().Empty() && errors.empty() && waiting.elapsed() < 30000) QTest::qWait(10);
  }
  scan_files::Words pane(const QString& name) const {
    // Qualified because pane here hides the base class's function. The top byte is forced to 0xFF
    // below, so whatever the bitmap holds there cannot affect a comparison.
    const foundation::ConstSurface pixels = platform::pixelsOf(this->WindowTest::pane(name)->Picture().Bitmap());
    return scan_files::wordsOf(pixels.width, pixels.height,
                               [&](auto x, auto y) { return pixels.row(y)[x] | 0xFF000000u; });
  }
};

TEST_F(StartUpFile, TheScanOpensOnceTheWindowHasStartedAsOpenScanOpensIt) {
  // Unequal sides and a pattern that differs along x and y reveal swapped axes: the first
  // component is 5 at (1, 0) but 3 at (0, 1).
  const scan_files::Words scan = scan_files::wordsOf(53, 41, [](auto x, auto y) {
    return scan_files::rgb((x * 5 + y * 3) % 256, 200, (x * y) % 256);
  });
  scan_files::PngLayout layout;
  layout.width = scan.width;
  layout.height = scan.height;
  // Takes byte c of the word, lowest first: 0xFF20C87C gives 0x7C, 0xC8 and 0x20 for c = 0, 1 and
  // 2.
  layout.sample = [&scan](auto x, auto y, int c) { return scan.at(x, y) >> (8 * c) & 0xFF; };
  const scan_files::Bytes png = scan_files::pngFile(layout);
  const QString file = writeBytes(QStringLiteral("скан 1.png"), QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())));

  start_up::openScanAfterStart(*form, file);
  EXPECT_TRUE(form->Image1->Picture().Empty()) << "opened before the event loop ran";
  waitForTheOpen();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(pane(QStringLiteral("Image1")), scan);
  EXPECT_EQ(pane(QStringLiteral("Image2")), scan);
  EXPECT_EQ(text(QStringLiteral("Edit1")), "53");
  EXPECT_EQ(text(QStringLiteral("Edit2")), "41");
  EXPECT_TRUE(WindowTest::pane(QStringLiteral("Image1"))->Stretch());
  EXPECT_TRUE(WindowTest::pane(QStringLiteral("Image2"))->Stretch());
  EXPECT_TRUE(dialogRequests.empty()) << "no dialog: the file is given";
}

// Opens the same missing path at start-up and through the menu and compares the two boxes with
// each other, so no wording is fixed here.
TEST_F(StartUpFile, AFileThatCannotBeOpenedGetsTheMenusErrorBox) {
  const QString missing = path(QStringLiteral("missing.png"));
  start_up::openScanAfterStart(*form, missing);
  waitForTheOpen();
  ASSERT_EQ(errors.size(), 1u);
  // The answer must be queued before the menu is chosen. No wait follows, so the second box has to
  // be there when chooseMenu returns.
  dialogAnswers.push_back(missing);
  chooseMenu(QStringLiteral("N7"));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].caption, errors[1].caption);
  EXPECT_EQ(errors[0].text, errors[1].text);
  EXPECT_TRUE(form->Image1->Picture().Empty());
}

// The program itself: with no window system to be had, --help and --version
// still print and end.
TEST(StartUpProgram, HelpAndVersionPrintWithoutAWindowSystem) {
  const struct {
    QStringList arguments;
    int status;
    const char* startsWith;
  } cases[] = {
      {{"--version"}, 0, "morvask55 " MORVASK_VERSION "\n"},
      {{"--help"}, 0, "Usage: morvask55 [FILE]\n"},
      {{"scan.png", "--help"}, 0, "Usage: morvask55 [FILE]\n"},
  };
  for (const auto& c : cases) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt cannot load a platform of this name, so the expected output can only come from arguments
    // handled before a window system is started.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(MORVASK55_PATH), c.arguments);
    // Also false when the program could not be started; stopping here keeps the checks below from
    // reading the status of a process that has not ended.
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), c.status) << c.arguments.join(' ').toStdString();
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).startsWith(QString::fromUtf8(c.startsWith)))
        << c.arguments.join(' ').toStdString();
  }
}

TEST(StartUpProgram, AUsageErrorEndsWithStatusTwoAndNoWindow) {
  for (const QStringList& arguments : {QStringList{"a.png", "b.png"}, QStringList{"--bogus"}}) {
    QProcess process;
    process.start(QStringLiteral(MORVASK55_PATH), arguments);
    // A program that went on to show its window would not end by itself, so an opened window shows
    // as this wait running out.
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
    EXPECT_TRUE(process.readAllStandardError().contains("Try 'morvask55 --help'.")) << arguments.join(' ').toStdString();
  }
}

}  // namespace
