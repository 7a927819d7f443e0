// Metafiles through the picture loader: the content, not the extension,
// tells EMF from WMF, and a failed load keeps the old picture.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "expect_failure.h"
#include "metafile_writer.h"
#include "platform/messages.h"
#include "platform/picture.h"

namespace {

using namespace metafile_test;

// Gives each test its own temporary folder, which is removed together with its files when the test
// ends.
class PictureLoad : public testing::Test {
 protected:
  // Writes the bytes under the given name and returns the full path. The file is closed on return,
  // so the loader sees all of it. EXPECT is used because ASSERT cannot be used in a function that
  // returns a value.
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  QTemporaryDir dir_;
};

// The EMF is 40 x 30 and the WMF 60 x 20, so the size of the loaded picture shows which content
// was read.
QByteArray emf() { return EmfWriter().blackRectangle(10, 10, 30, 20).bytes(); }
QByteArray wmf() { return WmfWriter(true, {0, 0, 60, 20, 96}).window(60, 20).blackRectangle(20, 5, 40, 15).bytes(); }

struct NameCase {
  const char* fileName;
  QByteArray (*bytes)();
  QSize size;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.fileName; }

// PictureLoad already derives from testing::Test, so only the parameter interface is added here.
class ContentDecides : public PictureLoad, public testing::WithParamInterface<NameCase> {};

TEST_P(ContentDecides, OpensWhicheverExtensionItHas) {
  const NameCase& c = GetParam();
  platform::TPicture picture;
  picture.LoadFromFile(write(c.fileName, c.bytes()));
  EXPECT_EQ(picture.Kind(), platform::GraphicKind::Metafile) << c.fileName;
  EXPECT_EQ(QSize(picture.Width(), picture.Height()), c.size) << c.fileName;
}

// The first two names match their content and the last two are swapped: "emf-content.wmf" must
// still open at the EMF's 40 x 30.
INSTANTIATE_TEST_SUITE_P(Names, ContentDecides,
                         testing::Values(NameCase{"a.emf", emf, {40, 30}}, NameCase{"b.wmf", wmf, {60, 20}},
                                         NameCase{"emf-content.wmf", emf, {40, 30}},
                                         NameCase{"wmf-content.EMF", wmf, {60, 20}}),
                         [](const testing::TestParamInfo<NameCase>& info) { return testNameOf(info.param.fileName); });

// A file that must fail to load. An empty message means that only the kind of failure is checked;
// the pointer must not be null, because it is turned into a std::string.
struct BadCase {
  const char* fileName;
  QByteArray bytes;
  Failure failure;
  const char* message;
};
void PrintTo(const BadCase& c, std::ostream* out) { *out << c.fileName; }

class BadMetafileFile : public PictureLoad, public testing::WithParamInterface<BadCase> {};

TEST_P(BadMetafileFile, FailsAndKeepsTheOldPicture) {
  const BadCase& c = GetParam();
  platform::TPicture picture;
  picture.LoadFromFile(write("old.emf", emf()));
  // Kept as a separate QImage, so a later change to the picture cannot alter the copy it is
  // compared with.
  const QImage before = picture.Rendering();
  // Written before the checked call, so the lambda holds nothing but the load that must fail.
  const QString path = write(c.fileName, c.bytes);
  expectFailure([&] { picture.LoadFromFile(path); }, c.failure, c.message);
  EXPECT_EQ(picture.Kind(), platform::GraphicKind::Metafile) << c.fileName;
  // QImage compares contents, so this holds only if the old picture is still there pixel for
  // pixel.
  EXPECT_EQ(picture.Rendering(), before) << c.fileName;
}

// Empty files are "not valid" whatever their extension, while files that stop after their headers
// are read errors: the EMF keeps its 88-byte header, the WMF its 22 + 18 = 40 bytes. "huge.emf"
// declares 2147483647 pixels on each side and is checked by kind alone.
INSTANTIATE_TEST_SUITE_P(
    Files, BadMetafileFile,
    testing::Values(BadCase{"zero.emf", QByteArray(), Failure::notValid, platform::messages::metafileNotValid},
                    BadCase{"zero.wmf", QByteArray(), Failure::notValid, platform::messages::metafileNotValid},
                    BadCase{"header.emf", emf().first(88), Failure::readError, platform::messages::streamReadError},
                    BadCase{"header.wmf", wmf().first(40), Failure::readError, platform::messages::streamReadError},
                    BadCase{"huge.emf", EmfWriter({0, 0, 2147483646, 2147483646}).bytes(), Failure::tooLarge, ""}),
    [](const testing::TestParamInfo<BadCase>& info) { return testNameOf(info.param.fileName); });

}  // namespace
