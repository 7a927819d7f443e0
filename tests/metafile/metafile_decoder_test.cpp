/*
 * Feeds small EMF and WMF files, built in memory, to platform::decodeMetafile and checks how each
 * one ends. One table holds damaged files with the exception kind and message they must give, the
 * other holds good files with their expected size, format flag and picture. Damaged files mostly
 * start from a good one, which is then cut short or has one header or record field overwritten.
 * The fixed offsets used for this depend on the exact layout the writers produce, so a change in
 * the writers' headers or record order has to be followed here. A parameterised test runs each
 * table, one test per row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "expect_failure.h"
#include "metafile_writer.h"
#include "platform/messages.h"
#include "platform/metafile_decoder.h"

namespace {

using namespace metafile_test;

// Overwrites four bytes at `at` in little-endian order and leaves the length alone. The array is
// taken by value, so the caller's bytes stay as they were. `at + 3` must lie inside the array.
QByteArray withU32(QByteArray b, qsizetype at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}
// The 16-bit counterpart of withU32: low byte first, on a copy.
QByteArray withU16(QByteArray b, qsizetype at, std::uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
  return b;
}

// The picture is 40 x 30 and the rectangle covers x 10 to 30 and y 10 to 20, so the middle pixel
// (20, 15) is black and the corners stay white, as expectRectangleDrawn needs. The file is 144
// bytes: header 88, brush 12, rectangle 24, end record 20.
QByteArray validEmf() { return EmfWriter().blackRectangle(10, 10, 30, 20).bytes(); }
QByteArray validWmf() { return WmfWriter().window(40, 30).blackRectangle(10, 10, 30, 20).bytes(); }
// EMF bounds are inclusive, so the width is r - l + 1: 0 to 39 is 40 pixels, and 5 to 4 is zero.
QByteArray emfWithBounds(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
  return EmfWriter({l, t, r, b}).blackRectangle(0, 0, 4, 4).bytes();
}
// Unlike EMF bounds, the frame's right and bottom are exclusive: the width is (r - l) * 96 / inch
// pixels. Left 10 and right 10 therefore make width 0.
QByteArray wmfWithFrame(std::int16_t l, std::int16_t t, std::int16_t r, std::int16_t b, std::uint16_t inch = 96) {
  return WmfWriter(true, {l, t, r, b, inch}).window(40, 30).blackRectangle(0, 0, 4, 4).bytes();
}
// Offsets into the files the writers make.
constexpr qsizetype emfFirstRecord = 88;
// The placeable header comes first and takes 22 bytes. Offsets inside the standard header are
// added to this.
constexpr qsizetype wmfStandardHeader = 22;
// The standard header is 18 bytes, so the first record starts at byte 40.
constexpr qsizetype wmfFirstRecord = wmfStandardHeader + 18;

// Builds the exact text the decoder must report. The sizes are 64-bit because one case expects a
// width of 4294967296, which does not fit in 32 bits.
std::string tooLarge(qint64 w, qint64 h) {
  return QString(platform::messages::pictureTooLarge).arg(w).arg(h).toStdString();
}

// One damaged file and the way it must fail. The bytes come from a function, so a file is built
// only when its test runs.
struct MalformedCase {
  const char* name;
  std::function<QByteArray()> bytes;
  Failure failure;
  std::string message;  // empty: the kind of failure is enough
};
// GoogleTest finds this by argument-dependent lookup and prints the label instead of dumping the
// struct's raw memory.
void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

// Both strings must stay above malformedCases, which copies them: objects in one source file are
// initialised in the order they are defined.
const std::string notValid = platform::messages::metafileNotValid;
const std::string readError = platform::messages::streamReadError;

// Files that end before their declared size expect a read error; files whose fields contradict
// each other expect "not valid". In the EMF header, offset 4 is the header record's size, 48 the
// file's total size, 60 the description's length and 64 its offset. In the WMF standard header,
// offset 4 is the version, 6 the size in 16-bit words and 12 the largest record. The size limits
// are traced by hand: bounds 0 to 2147483646 give 2147483647 pixels, and a frame from -32768 to
// 32767 at 1 unit per inch gives 65535 * 96.
const MalformedCase malformedCases[] = {
    {"empty file", [] { return QByteArray(); }, Failure::notValid, notValid},
    {"text file", [] { return QByteArray("just some words, not a picture\n"); }, Failure::notValid, notValid},

    // EMF
    {"emf header only", [] { return validEmf().first(88); }, Failure::readError, readError},
    {"emf cut inside its header", [] { return validEmf().first(60); }, Failure::readError, readError},
    {"emf cut inside its records", [] { return validEmf().chopped(6); }, Failure::readError, readError},
    {"emf total size past the end", [] { return withU32(validEmf(), 48, 100000); }, Failure::readError, readError},
    {"emf header record larger than the file", [] { return withU32(validEmf(), 4, 0x7FFFFFF0); },
     Failure::notValid, notValid},
    {"emf header record too small", [] { return withU32(validEmf(), 4, 40); }, Failure::notValid, notValid},
    {"emf width 2^31-1", [] { return emfWithBounds(0, 0, 2147483646, 29); }, Failure::tooLarge,
     tooLarge(2147483647, 30)},
    {"emf width and height 2^31-1", [] { return emfWithBounds(0, 0, 2147483646, 2147483646); }, Failure::tooLarge,
     tooLarge(2147483647, 2147483647)},
    {"emf width 2^32", [] { return emfWithBounds(-2147483647 - 1, 0, 2147483647, 29); }, Failure::tooLarge,
     tooLarge(4294967296, 30)},
    {"emf 100000 x 100000", [] { return emfWithBounds(0, 0, 99999, 99999); }, Failure::tooLarge,
     tooLarge(100000, 100000)},
    {"emf negative width", [] { return emfWithBounds(30, 0, 10, 29); }, Failure::notValid, notValid},
    {"emf negative height", [] { return emfWithBounds(0, 0, 39, -100); }, Failure::notValid, notValid},
    {"emf zero width", [] { return emfWithBounds(5, 0, 4, 29); }, Failure::notValid, notValid},
    {"emf record size zero", [] { return withU32(validEmf(), emfFirstRecord + 4, 0); }, Failure::notValid, notValid},
    {"emf record size past the end", [] { return withU32(validEmf(), emfFirstRecord + 4, 4096); },
     Failure::notValid, notValid},
    {"emf record size absurd", [] { return withU32(validEmf(), emfFirstRecord + 4, 0xFFFFFFFC); },
     Failure::notValid, notValid},
    {"emf record size not a multiple of 4", [] { return withU32(validEmf(), emfFirstRecord + 4, 13); },
     Failure::notValid, notValid},
    {"emf without EMR_EOF", [] {
       // Removes the 20-byte end record and lowers the total size from 144 to 124 to match.
       // Without the second step the file would look cut short and give a read error instead.
       QByteArray b = validEmf();
       return withU32(b.chopped(20), 48, static_cast<std::uint32_t>(b.size() - 20));
     }, Failure::notValid, notValid},
    {"emf second header record", [] { return withU32(validEmf(), emfFirstRecord, 1); }, Failure::notValid, notValid},
    {"emf description outside the header", [] { return withU32(withU32(validEmf(), 60, 8), 64, 0x10000); },
     Failure::notValid, notValid},
    {"emf description longer than the header", [] { return withU32(withU32(validEmf(), 60, 0x40000000), 64, 88); },
     Failure::notValid, notValid},

    // WMF
    {"wmf placeable header only", [] { return validWmf().first(22); }, Failure::readError, readError},
    {"wmf placeable header cut", [] { return validWmf().first(10); }, Failure::readError, readError},
    {"wmf headers only", [] { return validWmf().first(40); }, Failure::readError, readError},
    {"wmf cut inside its records", [] { return validWmf().chopped(4); }, Failure::readError, readError},
    {"wmf standard header only", [] { return WmfWriter(false).window(40, 30).bytes().first(18); },
     Failure::readError, readError},
    {"wmf size in words past the end", [] { return withU32(validWmf(), wmfStandardHeader + 6, 0x7FFFFFFF); },
     Failure::readError, readError},
    {"wmf size smaller than its header", [] { return withU32(validWmf(), wmfStandardHeader + 6, 4); },
     Failure::notValid, notValid},
    {"wmf width 0", [] { return wmfWithFrame(10, 0, 10, 30); }, Failure::notValid, notValid},
    {"wmf negative width", [] { return wmfWithFrame(40, 0, 0, 30); }, Failure::notValid, notValid},
    {"wmf negative height", [] { return wmfWithFrame(0, 30, 40, -30); }, Failure::notValid, notValid},
    {"wmf zero units per inch", [] { return wmfWithFrame(0, 0, 40, 30, 0); }, Failure::notValid, notValid},
    {"wmf largest frame at 1 unit per inch", [] { return wmfWithFrame(-32768, -32768, 32767, 32767, 1); },
     Failure::tooLarge, tooLarge(65535 * 96, 65535 * 96)},
    {"wmf record size zero", [] { return withU32(validWmf(), wmfFirstRecord, 0); }, Failure::notValid, notValid},
    {"wmf record size past the end", [] { return withU32(validWmf(), wmfFirstRecord, 5000); },
     Failure::notValid, notValid},
    {"wmf record size absurd", [] { return withU32(validWmf(), wmfFirstRecord, 0xFFFFFFFF); },
     Failure::notValid, notValid},
    {"wmf largest record absurd", [] { return withU32(validWmf(), wmfStandardHeader + 12, 0x5D000034); },
     Failure::notValid, notValid},
    {"wmf record larger than the largest record", [] { return withU32(validWmf(), wmfStandardHeader + 12, 4); },
     Failure::notValid, notValid},
    {"wmf without META_EOF", [] {
       // META_EOF is 6 bytes. The size field counts words from the standard header on, so 102
       // bytes become 96 and the field becomes (96 - 22) / 2 = 37. This keeps the case apart from
       // the truncated ones.
       QByteArray b = validWmf().chopped(6);
       return withU32(b, wmfStandardHeader + 6, static_cast<std::uint32_t>((b.size() - wmfStandardHeader) / 2));
     }, Failure::notValid, notValid},
    {"wmf unknown version", [] { return withU16(validWmf(), wmfStandardHeader + 4, 0x0200); },
     Failure::notValid, notValid},
    {"standard wmf without a window", [] { return WmfWriter(false).blackRectangle(0, 0, 4, 4).bytes(); },
     Failure::notValid, notValid},
};

class MalformedMetafile : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedMetafile, FailsWithTheLoadersMessage) {
  const MalformedCase& c = GetParam();
  // Adds the case's label to failures reported inside expectFailure, whose own line numbers are
  // the same for every case.
  SCOPED_TRACE(c.name);
  // Built outside the lambda, so that only an exception from decoding can count as the expected
  // failure.
  const QByteArray bytes = c.bytes();
  expectFailure([&] { platform::decodeMetafile(bytes); }, c.failure, c.message);
}

// Test names may hold only letters, digits and underscores and must be unique, so two labels must
// not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Table, MalformedMetafile, testing::ValuesIn(malformedCases),
                         [](const testing::TestParamInfo<MalformedCase>& info) { return testNameOf(info.param.name); });

// A rendering that is white at the corners and black in the middle, where
// the writers' test rectangles lie.
void expectRectangleDrawn(const QImage& image) {
  // The pixel reads below need a real image. This ASSERT returns from the helper only, not from
  // the test that called it.
  ASSERT_FALSE(image.isNull());
  const QRgb white = qRgb(255, 255, 255);
  // Setting the alpha bits compares colour alone: an image format without alpha and one with it
  // give the same value.
  EXPECT_EQ(image.pixel(0, 0) | 0xFF000000, white);
  EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1) | 0xFF000000, white);
  EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000, qRgb(0, 0, 0));
}

// A good file with the pixel size it must open at. `enhanced` is true for EMF and false for WMF.
struct ValidCase {
  const char* name;
  std::function<QByteArray()> bytes;
  int width, height;
  bool enhanced;
};
void PrintTo(const ValidCase& c, std::ostream* out) { *out << c.name; }

// The bounds 100 to 179 and 200 to 259 give 80 x 60, and the image's middle (40, 30) is then (140,
// 230) in the file, inside its rectangle. At 1440 units per inch, 600 x 450 units become 600 * 96
// / 1440 = 40 by 30 pixels. The WMF without a placeable header has no frame, so its size comes
// from the window record. Bytes after the declared end must not make a file fail.
const ValidCase validCases[] = {
    {"emf", validEmf, 40, 30, true},
    {"emf with bytes after its end", [] { return validEmf() + QByteArray(100, 'x'); }, 40, 30, true},
    {"emf offset bounds", [] { return EmfWriter({100, 200, 179, 259}).blackRectangle(110, 210, 170, 250).bytes(); },
     80, 60, true},
    {"placeable wmf", validWmf, 40, 30, false},
    {"placeable wmf at 1440 units per inch",
     [] { return WmfWriter(true, {0, 0, 600, 450, 1440}).window(600, 450).blackRectangle(150, 100, 450, 350).bytes(); },
     40, 30, false},
    {"standard wmf", [] { return WmfWriter(false).window(40, 30).blackRectangle(10, 10, 30, 20).bytes(); }, 40, 30,
     false},
};

class ValidMetafile : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidMetafile, OpensAtItsOwnSizeAndDraws) {
  const ValidCase& c = GetParam();
  SCOPED_TRACE(c.name);
  const platform::RenderedMetafile rendered = platform::decodeMetafile(c.bytes());
  EXPECT_EQ(rendered.image.size(), QSize(c.width, c.height));
  EXPECT_EQ(rendered.enhanced, c.enhanced);
  // Comes last because a null image ends only the helper, and the size and format checks have
  // reported by then.
  expectRectangleDrawn(rendered.image);
}

INSTANTIATE_TEST_SUITE_P(Table, ValidMetafile, testing::ValuesIn(validCases),
                         [](const testing::TestParamInfo<ValidCase>& info) { return testNameOf(info.param.name); });

}  // namespace
