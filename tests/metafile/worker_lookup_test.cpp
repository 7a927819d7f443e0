// The program looks for its metafile worker beside its own executable and
// nowhere else, whether or not it has an application object.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

int runProbe(const QString& probe, const QString& mode) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(probe, {mode});
  if (!process.waitForFinished(120000)) return -1;
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(WorkerLookup, FindsTheWorkerBesideTheProgramOnly) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString probe = folder.filePath("probe");
  ASSERT_TRUE(QFile::copy(WORKER_LOOKUP_PROBE, probe));
  for (const QString mode : {"application", "none"}) {
    // This build's worker exists, but not beside the copied program.
    EXPECT_EQ(runProbe(probe, mode), 1) << mode.toStdString();
  }
  ASSERT_TRUE(QFile::copy(METAFILE_WORKER, folder.filePath("morvask55-metafile")));
  for (const QString mode : {"application", "none"}) EXPECT_EQ(runProbe(probe, mode), 0) << mode.toStdString();
}

}  // namespace
