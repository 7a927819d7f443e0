#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include "expect_failure.h"
#include "metafile_writer.h"
#include "platform/messages.h"
#include "platform/metafile/metafile_pipeline.h"
#include "platform/metafile/svg_drawing.h"
#include "platform/metafile_decoder.h"

namespace {

using namespace metafile_test;
namespace metafile = platform::metafile;

QByteArray validEmf() { return EmfWriter().blackRectangle(10, 10, 30, 20).bytes(); }

// The worker stand-in for one test; this build's worker comes back afterwards.
class MisbehavingWorker : public testing::Test {
 protected:
  void use(const char* mode, int wallMilliseconds = 3000) {
    metafile::setWorkerCommand(MISBEHAVING_WORKER, {mode}, wallMilliseconds);
  }
  void TearDown() override { metafile::setWorkerCommand(METAFILE_WORKER); }
};

struct WorkerFault {
  const char* mode;
};
// gtest finds this overload by the argument's namespace and prints the mode, where it would
// otherwise dump the struct's bytes.
void PrintTo(const WorkerFault& c, std::ostream* out) { *out << c.mode; }

// MisbehavingWorker already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class WorkerFaultTest : public MisbehavingWorker, public testing::WithParamInterface<WorkerFault> {};

// Whatever goes wrong in the worker, a valid-looking file gives the metafile
// message and the program goes on.
TEST_P(WorkerFaultTest, BecomesMetafileNotValid) {
  use(GetParam().mode);
  QElapsedTimer clock;
  clock.start();
  expectFailure([] { platform::decodeMetafile(validEmf()); }, Failure::notValid, platform::messages::metafileNotValid);
  EXPECT_LT(clock.elapsed(), 30000) << GetParam().mode;  // the 3 s limit, with room for a loaded machine
}

// gtest accepts only letters, digits and underscores in a parameterized test's name, and modes
// such as "extra-byte" hold a dash, hence testNameOf.
INSTANTIATE_TEST_SUITE_P(Modes, WorkerFaultTest,
                         testing::Values(WorkerFault{"crash"}, WorkerFault{"abort"}, WorkerFault{"fail"},
                                         WorkerFault{"hang"}, WorkerFault{"flood"}, WorkerFault{"garbage"},
                                         WorkerFault{"short"}, WorkerFault{"extra-byte"},
                                         WorkerFault{"fail-after-drawing"}, WorkerFault{"crash-while-drawing"},
                                         WorkerFault{"draw-forever"}),
                         [](const testing::TestParamInfo<WorkerFault>& info) { return testNameOf(info.param.mode); });

// The command is set directly here and not through use(), but the fixture's TearDown still
// restores the real worker. The diagnosis must tell a worker that never started apart from one
// that started and failed.
TEST_F(MisbehavingWorker, MissingWorkerGivesMetafileNotValid) {
  metafile::setWorkerCommand("/nonexistent/morvask55-metafile");
  expectFailure([] { platform::decodeMetafile(validEmf()); }, Failure::notValid, platform::messages::metafileNotValid);
  EXPECT_TRUE(metafile::lastWorkerDiagnosis().failure.startsWith("did not start"))
      << metafile::lastWorkerDiagnosis().failure.toStdString();
}

// What the worker said last on stderr is kept for the diagnosis, within
// bounds, and stays out of the user's message.
TEST_F(MisbehavingWorker, LastLinesOfTheWorkersStderrAreKept) {
  use("complain");
  expectFailure([] { platform::decodeMetafile(validEmf()); }, Failure::notValid, platform::messages::metafileNotValid);
  // Read right after the failing call, because the diagnosis describes the last worker run and
  // another run would replace it.
  const metafile::WorkerDiagnosis diagnosis = metafile::lastWorkerDiagnosis();
  EXPECT_EQ(diagnosis.failure, "exited with status 1");
  EXPECT_TRUE(diagnosis.errorTail.endsWith("chatter 99999\nlast words\n")) << diagnosis.errorTail.right(200).constData();
  EXPECT_TRUE(diagnosis.errorTail.startsWith("chatter ")) << "cut inside a line";
  // The two size checks belong together: the tail stays within 4096 bytes, yet dropping a partial
  // first line must not cost more than about half of it.
  EXPECT_LE(diagnosis.errorTail.size(), 4096);
  EXPECT_GT(diagnosis.errorTail.size(), 2048);
}

// The failing run comes first on purpose: it gives the later success something to clear. With the
// successful run alone, an empty diagnosis would prove nothing.
TEST(RealWorker, SuccessLeavesNoDiagnosis) {
  QImage image(40, 30, QImage::Format_RGB32);
  metafile::setWorkerCommand("/nonexistent/morvask55-metafile");
  // EXPECT and not ASSERT, since this test has no fixture: leaving here would skip the next line
  // and keep the missing worker set for later tests.
  EXPECT_FALSE(metafile::renderInWorker(validEmf(), image));
  metafile::setWorkerCommand(METAFILE_WORKER);
  ASSERT_TRUE(metafile::renderInWorker(validEmf(), image));
  EXPECT_TRUE(metafile::lastWorkerDiagnosis().failure.isEmpty());
}

// A QImage made this way starts with undefined pixels, so a colour that a test checks has to come
// from the drawing.
QImage pictureOf(QSize size) { return QImage(size, QImage::Format_RGB32); }

TEST_F(MisbehavingWorker, WorkerThatIgnoresALargeInputIsNoDeadlock) {
  use("ignore-input");
  // Larger than a pipe holds, so writing it needs a reader.
  QByteArray large = validEmf() + QByteArray(8 << 20, '\0');
  // The input is the small EMF followed by 8 MiB of zero bytes. A caller that finished writing
  // before it looked at the worker's output or exit would wait here for ever.
  QImage image = pictureOf({40, 30});
  ASSERT_TRUE(metafile::renderInWorker(large, image));
  // The OR sets the alpha byte, so the comparison rests on the colour alone. Opposite corners are
  // checked to show that the answer fills the picture from first pixel to last.
  EXPECT_EQ(image.pixel(0, 0) | 0xFF000000, qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(39, 29) | 0xFF000000, qRgb(0, 0, 0));
}

// One mode gives no answer and the other keeps drawing, so both an idle and a busy worker have to
// be stopped from outside.
TEST_F(MisbehavingWorker, HangingWorkerIsStoppedAtTheTimeLimit) {
  for (const char* mode : {"hang", "draw-forever"}) {
    use(mode, 500);
    QElapsedTimer clock;
    clock.start();
    QImage image = pictureOf({40, 30});
    EXPECT_FALSE(metafile::renderInWorker(validEmf(), image)) << mode;
    // The lower bound shows that the run ended because of the limit and not through some early
    // failure; 50 ms are allowed for timer differences.
    EXPECT_GE(clock.elapsed(), 450) << mode;
    EXPECT_LT(clock.elapsed(), 20000) << mode;  // the 0.5 s limit, with room for a loaded machine
  }
}

// The empty array covers a worker that gets no input at all, which must be a refusal and not a
// blank picture.
TEST(RealWorker, RefusesWhatIsNotAMetafile) {
  for (const QByteArray& bytes : {QByteArray("not a metafile"), QByteArray()}) {
    QImage image = pictureOf({40, 30});
    EXPECT_FALSE(metafile::renderInWorker(bytes, image)) << bytes.constData();
  }
}

// A black middle on white corners: the writers' test rectangle, drawn.
void expectRectangle(const QImage& image) {
  // The middle is worked out from the image's size, so one check serves several pictures: 40 x 30
  // gives (20, 15), inside the rectangle 10..30 by 10..20, and 4000 x 3000 gives (2000, 1500),
  // inside 1000..3000 by 1000..2000.
  EXPECT_EQ(image.pixel(0, 0) | 0xFF000000, qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1) | 0xFF000000, qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000, qRgb(0, 0, 0));
}

TEST(RealWorker, DrawsBothKinds) {
  QImage emf = pictureOf({40, 30});
  ASSERT_TRUE(metafile::renderInWorker(validEmf(), emf));
  expectRectangle(emf);
  QImage wmf = pictureOf({40, 30});
  // The window is 40 x 30 like the target image, so the WMF's rectangle lands where the EMF's does
  // and the same check fits both.
  ASSERT_TRUE(metafile::renderInWorker(WmfWriter().window(40, 30).blackRectangle(10, 10, 30, 20).bytes(), wmf));
  expectRectangle(wmf);
}

// Text needs the worker's own GUI application (for fonts) but no display.
TEST(RealWorker, DrawsText) {
  // Each of the two letter values packs two characters, the first in the low byte, so four letters
  // are drawn.
  const QByteArray text = WmfWriter(true, {0, 0, 200, 60, 96})
                              .window(200, 60)
                              .record(0x0521, {4, 'W' | ('W' << 8), 'W' | ('W' << 8), 50, 10})
                              .bytes();
  QImage image = pictureOf({200, 60});
  ASSERT_TRUE(metafile::renderInWorker(text, image));
  // One pixel that isn't white is enough. Which pixels are inked depends on the fonts of the
  // machine, so no position or shape is expected.
  bool inked = false;
  for (int y = 0; y < image.height() && !inked; ++y)
    for (int x = 0; x < image.width() && !inked; ++x) inked = (image.pixel(x, y) | 0xFF000000) != qRgb(255, 255, 255);
  EXPECT_TRUE(inked);
}

// The worker draws with the offscreen platform whatever the environment says.
TEST(RealWorker, NeedsNoDisplay) {
  // The process is started by hand because renderInWorker takes no environment. Both display
  // variables go, and the platform is set to xcb, which can't start without a display, so the
  // worker succeeds only if it overrides that setting.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  environment.insert("QT_QPA_PLATFORM", "xcb");
  QProcess worker;
  worker.setProcessEnvironment(environment);
  worker.start(METAFILE_WORKER, {"40", "30"});
  ASSERT_TRUE(worker.waitForStarted());
  worker.write(validEmf());
  // Ends the worker's standard input. A program that reads up to the end of its input would
  // otherwise wait until the timeout below.
  worker.closeWriteChannel();
  ASSERT_TRUE(worker.waitForFinished(60000));
  EXPECT_EQ(worker.exitCode(), 0);
  // The output is exactly four bytes a pixel, 4800 here, with no header and no padding. A stray
  // line printed to stdout would change the size and show up here.
  EXPECT_EQ(worker.readAllStandardOutput().size(), 40 * 30 * 4);
}

// A picture of some millions of pixels fits the worker's limits.
TEST(RealWorker, DrawsALargePicture) {
  // The bounds are inclusive, so 0..3999 by 0..2999 makes 4000 x 3000 pixels, or 48 million bytes
  // at four bytes each.
  const QByteArray emf = EmfWriter({0, 0, 3999, 2999}).blackRectangle(1000, 1000, 3000, 2000).bytes();
  const platform::RenderedMetafile rendered = platform::decodeMetafile(emf);
  ASSERT_EQ(rendered.image.size(), QSize(4000, 3000));
  expectRectangle(rendered.image);
}

struct ArgumentCase {
  const char* name;
  QStringList arguments;
};
void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

// The worker checks the size it is given before anything else.
class WorkerArguments : public testing::TestWithParam<ArgumentCase> {};

// The input is a valid EMF, so the arguments are the one thing that can be refused. NormalExit
// with code 1 sets a deliberate refusal apart from a crash, and the empty output shows that no
// pixels were sent first.
TEST_P(WorkerArguments, AreRefused) {
  QProcess worker;
  worker.start(METAFILE_WORKER, GetParam().arguments);
  ASSERT_TRUE(worker.waitForStarted());
  worker.write(validEmf());
  worker.closeWriteChannel();
  ASSERT_TRUE(worker.waitForFinished(60000));
  EXPECT_EQ(worker.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(worker.exitCode(), 1);
  EXPECT_TRUE(worker.readAllStandardOutput().isEmpty());
}

// Several cases would pass a careless check: "30px" begins with a good number, 4294967336 is 2^32
// + 40 and turns into 40 when cut to 32 bits, and 65536 x 65536 is 2^32 pixels, which cuts to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerArguments,
    testing::Values(ArgumentCase{"none", {}}, ArgumentCase{"width only", {"40"}},
                    ArgumentCase{"zero width", {"0", "30"}}, ArgumentCase{"negative height", {"40", "-30"}},
                    ArgumentCase{"not a number", {"40", "30px"}}, ArgumentCase{"beyond an int", {"4294967336", "30"}},
                    ArgumentCase{"more bytes than a picture holds", {"65536", "65536"}},
                    ArgumentCase{"one argument too many", {"40", "30", "1"}}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return testNameOf(info.param.name); });

struct SvgCase {
  const char* name;
  const char* svg;
};
void PrintTo(const SvgCase& c, std::ostream* out) { *out << c.name; }

// What a converter gone wrong may write; Qt's rasterizer would hang on the
// non-finite ones, so they are refused before drawing.
class UndrawableSvg : public testing::TestWithParam<SvgCase> {};

// The image has a usable size, so a refusal comes from the SVG text and not from the target.
TEST_P(UndrawableSvg, IsRefused) {
  QImage image = pictureOf({40, 30});
  EXPECT_FALSE(metafile::drawSvg(GetParam().svg, image));
}

// A macro and not a constant, because adjacent string literals join at compile time. The start tag
// is left open so that each case adds its own width and height.
#define SVG_OPEN "<svg xmlns=\"http://www.w3.org/2000/svg\" "
// 1e999 is beyond a double, while 4e15 is finite and simply far too large. The tall ellipse spans
// y from 28 to 2490402, so it does touch the 30-pixel picture and can't be dismissed as lying
// outside. In the last case the numbers are modest until a 1 x 1 drawing is stretched to 40 x 30,
// where a radius of 9000 becomes 360000 by 270000.
INSTANTIATE_TEST_SUITE_P(
    Cases, UndrawableSvg,
    testing::Values(
        SvgCase{"not_svg", "<html></html>"}, SvgCase{"not_xml", "<svg <<"},
        SvgCase{"zero_width", SVG_OPEN "width=\"0\" height=\"30\"><rect width=\"4\" height=\"4\"/></svg>"},
        SvgCase{"nan_coordinate",
                SVG_OPEN "width=\"40\" height=\"30\"><text x=\"-nan\" y=\"nan\" font-size=\"nan\">Ab</text></svg>"},
        SvgCase{"infinite_transform", SVG_OPEN "width=\"40\" height=\"30\"><g transform=\"translate(inf, 0)\"/></svg>"},
        SvgCase{"overflowing_number", SVG_OPEN "width=\"40\" height=\"30\"><rect width=\"1e999\" height=\"4\"/></svg>"},
        SvgCase{"absurd_number", SVG_OPEN "width=\"40\" height=\"30\"><rect width=\"4e15\" height=\"4\"/></svg>"},
        SvgCase{"nan_in_style", SVG_OPEN "width=\"40\" height=\"30\"><rect style=\"stroke-width:NaN\"/></svg>"},
        SvgCase{"ellipse_millions_of_pixels_high",
                SVG_OPEN "width=\"40\" height=\"30\"><ellipse cx=\"9\" cy=\"1245215\" rx=\"9\" ry=\"1245187\"/></svg>"},
        SvgCase{"small_view_box_scaled_up",
                SVG_OPEN "width=\"1\" height=\"1\"><ellipse cx=\"0\" cy=\"0\" rx=\"9000\" ry=\"9000\"/></svg>"}),
    [](const testing::TestParamInfo<SvgCase>& info) { return std::string(info.param.name); });

// The counterpart of the refused cases: "nan" and "inf" as words, long digit runs in an id or in
// base64 data, and hex colours are not coordinates, and a shape wholly outside the picture is no
// reason to refuse.
TEST(SvgRendering, DrawsTextThatSaysNanColoursIdsAndInlineImageData) {
  QImage image = pictureOf({40, 30});
  ASSERT_TRUE(metafile::drawSvg(
      SVG_OPEN "width=\"40\" height=\"30\"><text x=\"1\" y=\"20\">nan inf</text>"
      "<image href=\"data:image/png;base64,99999999999999999inf9\" width=\"1\" height=\"1\"/>"
      "<rect id=\"clip-1804289383\" x=\"10\" y=\"10\" width=\"20\" height=\"10\" fill=\"#000000\"/>"
      "<rect x=\"-100\" y=\"-100\" width=\"5\" height=\"5\" fill=\"#123456\"/></svg>",
      image));
  // (20, 15) lies in the black rectangle, which covers x 10..29 and y 10..19. (39, 29) is drawn on
  // by nothing, so its white must come from the background.
  EXPECT_EQ(image.pixel(20, 15) | 0xFF000000, qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(39, 29) | 0xFF000000, qRgb(255, 255, 255));
}

}  // namespace
