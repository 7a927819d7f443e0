// Inputs that the fuzz targets once found faults with, kept under
// fuzz/regressions/<target>/. Each must load or fail with one of the
// loader's messages; none may crash, hang or exhaust memory.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/exceptions.h"
#include "platform/metafile_decoder.h"

namespace {

QStringList regressionFiles(const QString& target) {
  QStringList files;
  const QDir dir(QStringLiteral(FUZZ_REGRESSIONS) + '/' + target);
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) files << dir.filePath(name);
  return files;
}

// The inputs of both targets of a kind: through the worker, and with the
// worker's conversion in the fuzzer's process.
void expectSurvives(const QString& kind) {
  const QStringList files = regressionFiles("fuzz_" + kind) + regressionFiles("fuzz_" + kind + "_worker");
  ASSERT_FALSE(files.isEmpty()) << "no regression inputs for " << kind.toStdString();
  for (const QString& path : files) {
    SCOPED_TRACE(path.toStdString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    try {
      const platform::RenderedMetafile rendered = platform::decodeMetafile(bytes);
      EXPECT_FALSE(rendered.image.isNull());
    } catch (const platform::EInvalidGraphic&) {
    } catch (const platform::EReadError&) {
    } catch (const platform::EOutOfResources&) {
    }
  }
}

TEST(FuzzRegressions, EmfInputsLoadOrFailCleanly) { expectSurvives("emf"); }
TEST(FuzzRegressions, WmfInputsLoadOrFailCleanly) { expectSurvives("wmf"); }

}  // namespace
