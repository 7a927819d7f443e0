#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "expect_failure.h"
#include "metafile_writer.h"
#include "platform/messages.h"
#include "platform/metafile/metafile_pipeline.h"
#include "platform/metafile_decoder.h"

namespace {

using namespace metafile_test;
namespace metafile = platform::metafile;

QByteArray validEmf() { return EmfWriter().blackRectangle(10, 10, 30, 20).bytes(); }

// The worker stand-in for one test; the real worker comes back afterwards.
class MisbehavingWorker : public testing::Test {
 protected:
  void use(const char* mode, int wallMilliseconds = 3000) {
    metafile::setWorkerCommand(MISBEHAVING_WORKER, {mode}, wallMilliseconds);
  }
  void TearDown() override { metafile::setWorkerCommand({}); }
};

struct WorkerFault {
  const char* mode;
};

class WorkerFaultTest : public MisbehavingWorker, public testing::WithParamInterface<WorkerFault> {};

// Whatever goes wrong in the worker, a valid-looking file gives the metafile
// message and the program goes on.
TEST_P(WorkerFaultTest, BecomesMetafileNotValid) {
  use(GetParam().mode);
  QElapsedTimer clock;
  clock.start();
  expectFailure([] { platform::decodeMetafile(validEmf()); }, Failure::notValid, platform::messages::metafileNotValid);
  EXPECT_LT(clock.elapsed(), 10000) << GetParam().mode;
}

INSTANTIATE_TEST_SUITE_P(Modes, WorkerFaultTest,
                         testing::Values(WorkerFault{"crash"}, WorkerFault{"abort"}, WorkerFault{"fail"},
                                         WorkerFault{"hang"}, WorkerFault{"flood"}, WorkerFault{"garbage"}),
                         [](const testing::TestParamInfo<WorkerFault>& info) { return std::string(info.param.mode); });

TEST_F(MisbehavingWorker, MissingWorkerGivesMetafileNotValid) {
  metafile::setWorkerCommand("/nonexistent/morvask55-metafile");
  expectFailure([] { platform::decodeMetafile(validEmf()); }, Failure::notValid, platform::messages::metafileNotValid);
}

TEST_F(MisbehavingWorker, WorkerThatIgnoresALargeInputIsNoDeadlock) {
  use("ignore-input");
  // Larger than a pipe holds, so writing it needs a reader.
  QByteArray large = validEmf() + QByteArray(8 << 20, '\0');
  const auto svg = metafile::convertInWorker(large);
  ASSERT_TRUE(svg.has_value());
  EXPECT_TRUE(svg->startsWith("<svg"));
}

TEST_F(MisbehavingWorker, HangingWorkerIsStoppedAtTheTimeLimit) {
  use("hang", 500);
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(metafile::convertInWorker(validEmf()).has_value());
  EXPECT_GE(clock.elapsed(), 450);
  EXPECT_LT(clock.elapsed(), 5000);
}

TEST(RealWorker, RefusesWhatIsNotAMetafile) {
  EXPECT_FALSE(metafile::convertInWorker("not a metafile").has_value());
  EXPECT_FALSE(metafile::convertInWorker(QByteArray()).has_value());
}

TEST(RealWorker, ConvertsBothKinds) {
  const auto emf = metafile::convertInWorker(validEmf());
  ASSERT_TRUE(emf.has_value());
  EXPECT_TRUE(emf->contains("<svg"));
  const auto wmf = metafile::convertInWorker(WmfWriter().window(40, 30).blackRectangle(10, 10, 30, 20).bytes());
  ASSERT_TRUE(wmf.has_value());
  EXPECT_TRUE(wmf->contains("<svg"));
}

struct SvgCase {
  const char* name;
  const char* svg;
};

// What a converter gone wrong may write; Qt's rasterizer would hang on the
// non-finite ones, so they are refused before drawing.
class UndrawableSvg : public testing::TestWithParam<SvgCase> {};

TEST_P(UndrawableSvg, IsRefused) {
  expectFailure([] { metafile::renderSvg(GetParam().svg, QSize(40, 30)); }, Failure::notValid,
                platform::messages::metafileNotValid);
}

#define SVG_OPEN "<svg xmlns=\"http://www.w3.org/2000/svg\" "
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

TEST(SvgRendering, DrawsTextThatSaysNanColoursIdsAndInlineImageData) {
  const QImage image = metafile::renderSvg(
      SVG_OPEN "width=\"40\" height=\"30\"><text x=\"1\" y=\"20\">nan inf</text>"
      "<image href=\"data:image/png;base64,99999999999999999inf9\" width=\"1\" height=\"1\"/>"
      "<rect id=\"clip-1804289383\" x=\"10\" y=\"10\" width=\"20\" height=\"10\" fill=\"#000000\"/>"
      "<rect x=\"-100\" y=\"-100\" width=\"5\" height=\"5\" fill=\"#123456\"/></svg>",
      QSize(40, 30));
  EXPECT_EQ(image.pixel(20, 15) | 0xFF000000, qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(39, 29) | 0xFF000000, qRgb(255, 255, 255));
}

}  // namespace
