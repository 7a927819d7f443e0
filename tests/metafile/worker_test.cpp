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

TEST(SvgRendering, RefusesTextThatIsNotSvg) {
  expectFailure([] { metafile::renderSvg("<html></html>", QSize(4, 4)); }, Failure::notValid,
                platform::messages::metafileNotValid);
}

}  // namespace
