// The program looks for its metafile worker beside its own executable, or
// where an install puts it (../libexec/morvask55/ from the executable), and
// nowhere else, whether or not it has an application object.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <ostream>

namespace {

int runProbe(const QString& probe, const QString& mode) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(probe, {mode});
  if (!process.waitForFinished(120000)) return -1;
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

struct Layout {
  const char* name;
  const char* programFolder;  // under the temporary folder
  const char* workerFolder;   // under the temporary folder; nullptr: no worker
  int expectedStatus;         // the probe's: 0 drawn, 1 not
};
void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

class WorkerLookup : public ::testing::TestWithParam<Layout> {};

TEST_P(WorkerLookup, FindsTheWorkerWhereTheProgramLooks) {
  const Layout& layout = GetParam();
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  ASSERT_TRUE(QDir(root.path()).mkpath(layout.programFolder));
  const QString probe = root.filePath(QString(layout.programFolder) + "/probe");
  ASSERT_TRUE(QFile::copy(WORKER_LOOKUP_PROBE, probe));
  if (layout.workerFolder != nullptr) {
    ASSERT_TRUE(QDir(root.path()).mkpath(layout.workerFolder));
    ASSERT_TRUE(QFile::copy(METAFILE_WORKER, root.filePath(QString(layout.workerFolder) + "/morvask55-metafile")));
  }
  // This build's own worker exists all along, but never where the copy looks.
  for (const QString mode : {"application", "none"}) {
    EXPECT_EQ(runProbe(probe, mode), layout.expectedStatus) << mode.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WorkerLookup,
    ::testing::Values(Layout{"NoWorker", "bin", nullptr, 1},
                      Layout{"BesideTheProgram", "bin", "bin", 0},
                      Layout{"InstalledInLibexec", "prefix/bin", "prefix/libexec/morvask55", 0},
                      Layout{"LibexecWithoutTheProgramsFolder", "prefix/bin", "prefix/libexec", 1},
                      Layout{"LibexecBesideTheProgram", "prefix/bin", "prefix/bin/libexec/morvask55", 1},
                      Layout{"AnotherPrefixsLibexec", "prefix/bin", "other/libexec/morvask55", 1}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

}  // namespace
