/*
 * Writes small picture files, whole or damaged, into a temporary folder, loads them through
 * TPicture and compares either the exact error or the resulting pixels. Failures are turned into
 * one string of error class and message, so a table of cases can state the expected result as
 * text. The failure tests start from a copy of a known picture and require it to be unchanged
 * afterwards. The success tests build their files from a colour function of x and y and read the
 * picture back against the same function. Larger files of 4097 rows do the same for loading in
 * strips.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <QDir>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "picture_files.h"
#include "foundation/surface.h"
#include "platform/exceptions.h"
#include "platform/picture.h"

namespace {

using namespace picture_files;
using platform::GraphicKind;
using platform::TPicture;

// The error class and message of a failed load, or "" after a success.
std::string loadFailure(TPicture& picture, const QString& path) {
  // The class name goes into the result, so a right message thrown as the wrong class still fails
  // the comparison. An exception of another type is not caught here and ends the test as a
  // failure.
  try {
    picture.LoadFromFile(path);
  } catch (const platform::EInvalidGraphic& e) {
    return std::string("EInvalidGraphic: ") + e.what();
  } catch (const platform::EFOpenError& e) {
    return std::string("EFOpenError: ") + e.what();
  } catch (const platform::EReadError& e) {
    return std::string("EReadError: ") + e.what();
  } catch (const platform::EOutOfResources& e) {
    return std::string("EOutOfResources: ") + e.what();
  }
  return "";
}

const std::string notBitmap = "EInvalidGraphic: Bitmap image is not valid";
const std::string notIcon = "EInvalidGraphic: Icon image is not valid";
// Kept apart from the two messages above: this one is for a file that ends before the data its
// headers call for, those are for contents that are wrong in themselves.
const std::string cutShort = "EReadError: Stream read error";

// Appends `rest` directly after the headers, with no table or padding of its own; a case that
// needs either must count it in `rest` and in the pixel offset.
QByteArray withHeader(BitmapHeader header, const QByteArray& rest = {}) { return bitmapHeaders(header) + rest; }

QByteArray validBitmap() { return bitmapFile(4, 4, pattern); }

// A 4 x 4 RLE8 bitmap with a 4-entry colour table, followed by `codes`.
QByteArray rle8(const QByteArray& codes) {
  // The pixels start at 70, after 54 bytes of headers and 4 table entries of 4 bytes. Codes that
  // name an index above 3 would fall outside this table.
  QByteArray bytes = bitmapHeaders({.bitCount = 8, .compression = 1, .coloursUsed = 4, .pixelOffset = 54 + 16});
  bytes += QByteArray(16, '\x7f');
  return bytes + codes;
}

// Changes a copy of a valid icon by byte offset: the type is at 2, the image count at 4, and in
// the first entry the image size is at 14 and the image offset at 18.
QByteArray iconWith(const std::function<void(QByteArray&)>& change) {
  QByteArray bytes = iconFile();
  change(bytes);
  return bytes;
}

// The icon cut by `bytes` at its end, with its directory entry's image size
// (dwBytesInRes, 8 bytes into the entry after the 6-byte ICONDIR) cut to
// match, so only the image's own header tells that bytes are missing.
QByteArray iconCutBy(int bytes) {
  QByteArray b = iconFile();
  b.chop(bytes);
  // What remains after the 6-byte directory and its single 16-byte entry is the image. A file left
  // with 500 bytes would record 478. Without this the directory itself would give the missing
  // bytes away.
  put32(b, 6 + 8, static_cast<std::uint32_t>(b.size() - 6 - 16));
  return b;
}

// One file and the result expected from it. `failure` includes the error class, as loadFailure
// writes it, and `what` only labels the output.
struct LoadCase {
  const char* what;
  QString fileName;
  QByteArray bytes;
  std::string failure;
};

std::vector<LoadCase> malformedFiles() {
  // The extension cases carry these valid bytes, so nothing but the name can be the cause of their
  // refusal.
  const QByteArray valid = validBitmap();
  // Sizes of 0 and negative widths are invalid, but a huge width or height is only cut short: the
  // header is acceptable and the file lacks the rows. Run-length codes are given with an explicit
  // length because they contain zero bytes, at which a plain string would end.
  return {
      {"JPEG extension", "photo.JPG", valid, "EInvalidGraphic: Unknown picture file extension (.JPG)"},
      {"no extension", "photo", valid, "EInvalidGraphic: Unknown picture file extension (.)"},
      {"dot at the end", "photo.", valid, "EInvalidGraphic: Unknown picture file extension (.)"},
      {"dot only in the folder part", "a.bmp.d/photo", valid, "EInvalidGraphic: Unknown picture file extension (.)"},
      {"text named .bmp", "text.bmp", "this is not a bitmap at all, only words", notBitmap},
      {"zero-length bitmap", "empty.bmp", {}, notBitmap},
      {"first bytes of the file header", "tiny.bmp", "BM\x10\0\0", cutShort},
      {"file header only", "fileheader.bmp", bitmapHeaders({}).left(14), cutShort},
      {"headers without pixels", "headers.bmp", withHeader({}), cutShort},
      {"pixels cut in the middle", "cut.bmp", valid.left(valid.size() - 20), cutShort},
      {"pixels one byte short", "short.bmp", valid.left(valid.size() - 1), cutShort},
      {"width 0", "w0.bmp", withHeader({.width = 0}, QByteArray(64, '\0')), notBitmap},
      {"height 0", "h0.bmp", withHeader({.height = 0}, QByteArray(64, '\0')), notBitmap},
      {"negative width", "wneg.bmp", withHeader({.width = -4}, QByteArray(64, '\0')), notBitmap},
      {"width 2^31-1", "wmax.bmp", withHeader({.width = 2147483647, .height = 1}, QByteArray(64, '\0')), cutShort},
      {"height 2^31-1", "hmax.bmp", withHeader({.height = 2147483647}, QByteArray(64, '\0')), cutShort},
      {"height -2^31", "hmin.bmp", withHeader({.height = -2147483647 - 1}, QByteArray(64, '\0')), cutShort},
      {"bit count 7", "bits7.bmp", withHeader({.bitCount = 7}, QByteArray(64, '\0')), notBitmap},
      {"JPEG compression", "jpeg.bmp", withHeader({.compression = 4}, QByteArray(64, '\0')), notBitmap},
      {"RLE8 with 24 bits", "rle24.bmp", withHeader({.compression = 1}, QByteArray(64, '\0')), notBitmap},
      {"pixel offset past the end", "offset.bmp", withHeader({.pixelOffset = 100000}, QByteArray(64, '\0')),
       cutShort},
      {"colour table longer than the file", "table.bmp",
       withHeader({.bitCount = 8, .coloursUsed = 256, .pixelOffset = 54 + 1024}, QByteArray(100, '\0')), cutShort},
      {"more than 256 colours", "colours.bmp",
       withHeader({.bitCount = 8, .coloursUsed = 1000, .pixelOffset = 54 + 4000}, QByteArray(5000, '\0')),
       notBitmap},
      {"info header size 0", "info0.bmp",
       [] {
         QByteArray b = validBitmap();
         // Offset 14 is the info header's own size field, right behind the 14-byte file header.
         put32(b, 14, 0);
         return b;
       }(),
       notBitmap},
      {"info header longer than the file", "infolong.bmp",
       [] {
         QByteArray b = validBitmap();
         // 1000 is more than the whole file holds, so reading the header runs out of bytes before
         // its contents can be judged.
         put32(b, 14, 1000);
         return b;
       }(),
       cutShort},
      // Runs of 200 pixels in a picture 4 pixels wide.
      {"RLE8 run past the row", "rlerun.bmp", rle8(QByteArray("\xc8\x01\x00\x01", 4)), notBitmap},
      // A delta that moves 100 rows down in a picture of 4.
      {"RLE8 delta past the picture", "rledelta.bmp", rle8(QByteArray("\x00\x02\x00\x64\x04\x01\x00\x01", 8)),
       notBitmap},
      // A literal run of 4 pixels of which the file holds 2.
      {"RLE8 literal run past the data", "rleabs.bmp", rle8(QByteArray("\x00\x04\x01\x02", 4)), cutShort},
      {"RLE8 literal run past the row", "rlelit.bmp", rle8(QByteArray("\x00\x06\x01\x02\x01\x02\x01\x02", 8)),
       notBitmap},
      {"RLE8 without end of bitmap", "rleend.bmp", rle8(QByteArray("\x04\x01\x00\x00", 4)), cutShort},
      {"zero-length icon", "empty.ico", {}, notIcon},
      {"text named .ico", "text.ico", "no icon here", notIcon},
      {"icon of 3 bytes", "tiny.ico", QByteArray("\0\0\1", 3), cutShort},
      {"icon without images", "none.ico", iconWith([](QByteArray& b) { put16(b, 4, 0); }), notIcon},
      {"cursor named .ico", "cursor.ico", iconWith([](QByteArray& b) { put16(b, 2, 2); }), notIcon},
      {"icon directory longer than the file", "dir.ico", iconWith([](QByteArray& b) { put16(b, 4, 60000); }),
       cutShort},
      {"icon image offset outside the file", "off.ico", iconWith([](QByteArray& b) { put32(b, 18, 1u << 30); }),
       cutShort},
      {"icon image size outside the file", "size.ico", iconWith([](QByteArray& b) { put32(b, 14, 1u << 30); }),
       cutShort},
      {"icon cut short", "cut.ico", iconFile().left(iconFile().size() - 10), cutShort},
      // The 16 x 16 icon's transparency mask is 16 rows of 4 bytes.
      {"icon without its mask", "nomask.ico", iconCutBy(64), cutShort},
      {"icon without the mask's last row", "maskrow.ico", iconCutBy(4), cutShort},
      {"icon without its mask and some colours", "nocolours.ico", iconCutBy(64 + 100), cutShort},
      {"icon image garbage", "garbage.ico",
       iconWith([](QByteArray& b) {
         // Starts at 22, behind the directory and its entry, so the directory stays valid and only
         // the image it points to is spoiled.
         for (int i = 22; i < b.size(); ++i) b[i] = static_cast<char>(0xA5);
       }),
       notIcon},
  };
}

class LoadFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The case with a dot only in its folder name is written into this folder, so it must exist
    // before the table is run.
    ASSERT_TRUE(QDir(dir.path()).mkpath("a.bmp.d"));
    // The picture held before each failing load.
    previous.SetBitmap([] {
      QImage image(3, 2, QImage::Format_RGBX8888);
      image.fill(QColor(1, 2, 3));
      return image;
    }());
  }
  // Made anew for each test and deleted with its contents when the fixture is destroyed.
  QTemporaryDir dir;
  TPicture previous;
};

// Runs the whole table and checks three things after each failure: the error, the generation and
// the pixels. The generation would reveal a picture that was replaced by an equal one.
TEST_F(LoadFailureTest, EachMalformedFileGetsItsMessageAndThePictureStays) {
  for (const LoadCase& c : malformedFiles()) {
    SCOPED_TRACE(c.what);
    const QString path = writeFile(dir, c.fileName, c.bytes);
    ASSERT_FALSE(path.isEmpty()) << c.what;
    // A fresh copy for each case, so that a picture damaged by one file cannot affect the result
    // of the next.
    TPicture picture = previous;
    EXPECT_EQ(loadFailure(picture, path), c.failure) << c.what;
    EXPECT_EQ(picture.Kind(), GraphicKind::Bitmap) << c.what;
    EXPECT_EQ(picture.Generation(), previous.Generation()) << c.what;
    EXPECT_EQ(picture.Bitmap(), previous.Bitmap()) << c.what;
  }
}

TEST_F(LoadFailureTest, MissingFileNamesItsFullPathAndTheSystemReason) {
  const QString path = dir.filePath("missing.bmp");
  TPicture picture = previous;
  EXPECT_EQ(loadFailure(picture, path),
            "EFOpenError: Cannot open file \"" + path.toStdString() + "\". No such file or directory");
  EXPECT_EQ(picture.Bitmap(), previous.Bitmap());
}

TEST_F(LoadFailureTest, RelativeNameIsShownAsAFullPath) {
  // The working directory belongs to the whole process, so it is remembered here and put back
  // before the result is compared, as later tests share it.
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  TPicture picture;
  const std::string failure = loadFailure(picture, "missing.ico");
  QDir::setCurrent(cwd);
  EXPECT_EQ(failure, "EFOpenError: Cannot open file \"" + QDir(dir.path()).filePath("missing.ico").toStdString() +
                         "\". No such file or directory");
}

TEST_F(LoadFailureTest, FolderNamedLikeABitmapCannotBeOpened) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bmp"));
  const QString path = dir.filePath("folder.bmp");
  TPicture picture = previous;
  // Linux lets a folder be opened for reading and refuses only the read itself, yet the loader
  // must report it as a failure to open.
  EXPECT_EQ(loadFailure(picture, path), "EFOpenError: Cannot open file \"" + path.toStdString() + "\". Is a directory");
}

// A pipe without a writer, or a device, would block or never end: each is
// refused before anything is read, and the open itself does not wait.
TEST_F(LoadFailureTest, PipesAndDevicesAreRefusedWithoutWaiting) {
  const QString pipe = dir.filePath("pipe.bmp");
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString device = dir.filePath("zero.bmp");
  // A symbolic link needs no special rights, unlike a device node. It also means the loader must
  // judge the target, not the link with its .bmp name.
  ASSERT_TRUE(QFile::link("/dev/zero", device));
  for (const QString& path : {pipe, device}) {
    TPicture picture = previous;
    EXPECT_EQ(loadFailure(picture, path), "EFOpenError: Cannot open file \"" + path.toStdString() + "\". Not a regular file");
    EXPECT_EQ(picture.Bitmap(), previous.Bitmap());
  }
}

// Qt takes a name that begins with ':' for one of its resources; the loader
// reads it as the file it is.
TEST_F(LoadFailureTest, ANameBeginningWithAColonIsAFile) {
  // Made under another name: QDir would take this one for a resource too.
  ASSERT_EQ(std::rename(QFile::encodeName(writeFile(dir, "plain.bmp", validBitmap())).constData(),
                        (QFile::encodeName(dir.path()) + "/:colon.bmp").constData()),
            0);
  // Only a relative name can begin with the colon, since a full path begins with a slash; hence
  // the change of directory.
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  TPicture picture;
  const std::string failure = loadFailure(picture, ":colon.bmp");
  QDir::setCurrent(cwd);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(picture.Kind(), GraphicKind::Bitmap);
}

// A file its owner alone may write and nobody may read. Root reads every
// file, so as root the load runs in a child as the user nobody, which passes
// back whether it failed so and left the picture as it was.
TEST_F(LoadFailureTest, UnreadableFileGivesPermissionDenied) {
  const QString path = writeFile(dir, "locked.bmp", validBitmap());
  QFile::setPermissions(path, QFileDevice::WriteOwner);
  const std::string expected = "EFOpenError: Cannot open file \"" + path.toStdString() + "\". Permission denied";
  // Gives its verdict as a bool because it may run in a forked child, where a recorded test
  // failure would never reach the parent.
  const auto loadsAsExpected = [&] {
    TPicture picture = previous;
    return loadFailure(picture, path) == expected && picture.Bitmap() == previous.Bitmap();
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(loadsAsExpected()) << "not " << expected;
    return;
  }
  // QTemporaryDir makes its folder accessible to its owner alone. Left so, the other user would be
  // stopped at the folder with the same message, and the file's own permissions would go untested.
  ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  constexpr uid_t nobody = 65534;
  const pid_t child = fork();
  if (child == 0) {
    // The group has to change first: once the user is no longer root, the process may not change
    // its group.
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
    try {
      // Leaves at once, without destructors or exit handlers, so the child neither deletes the
      // parent's temporary folder nor goes on to the remaining tests. 0 means as expected, 1
      // another result, 2 an exception.
      _exit(loadsAsExpected() ? 0 : 1);
    } catch (...) {
      _exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code, so this must hold before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "not " << expected << " (3: the child could not become nobody)";
}

// Successful loads.

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QTemporaryDir dir;
};

// Compares kind, size, format and every pixel with pattern(x, y). A failed ASSERT returns from
// this function only; the calling test goes on.
void expectPattern(const TPicture& picture, int width, int height, const char* what) {
  ASSERT_EQ(picture.Kind(), GraphicKind::Bitmap) << what;
  ASSERT_EQ(picture.Width(), width) << what;
  ASSERT_EQ(picture.Height(), height) << what;
  EXPECT_EQ(picture.Bitmap().format(), QImage::Format_RGBX8888) << what;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const QRgb rgb = picture.Bitmap().pixel(x, y);
      // Puts red in the lowest byte, the order pattern uses: red 0x12, green 0x34, blue 0x56
      // become 0x563412.
      const std::uint32_t bgr = qRed(rgb) | qGreen(rgb) << 8 | qBlue(rgb) << 16;
      ASSERT_EQ(bgr, pattern(x, y)) << what << " at " << x << "," << y;
    }
}

TEST_F(LoadTest, BitmapOpensWhateverTheCaseOfItsExtension) {
  for (const char* name : {"photo.bmp", "PHOTO.BMP", "photo.Bmp", "two.dots.bmp"}) {
    TPicture picture;
    EXPECT_EQ(loadFailure(picture, writeFile(dir, name, bitmapFile(5, 3, pattern))), "") << name;
    expectPattern(picture, 5, 3, name);
    // The extension comes back in lower case with its dot, however the file's name was written.
    EXPECT_EQ(picture.FileExtension(), ".bmp") << name;
  }
}

TEST_F(LoadTest, TopDownBitmapKeepsItsRowOrder) {
  TPicture picture;
  // The negative height marks rows stored from the top; the picture must still report a height of
  // 4.
  EXPECT_EQ(loadFailure(picture, writeFile(dir, "topdown.bmp", bitmapFile(6, -4, pattern))), "");
  expectPattern(picture, 6, 4, "top-down");
}

// 4 x 4, black and white: the bottom row white, the rest skipped (black).
QByteArray runLengthBitmap() {
  QByteArray bytes = bitmapHeaders({.bitCount = 8, .compression = 1, .coloursUsed = 2, .pixelOffset = 54 + 8});
  bytes += QByteArray("\x00\x00\x00\x00\xff\xff\xff\x00", 8);
  // 04 01 is four pixels of index 1, 00 00 ends the row and 00 01 ends the bitmap. Rows are coded
  // from the bottom, so the white one is y = 3.
  return bytes + QByteArray("\x04\x01\x00\x00\x00\x01", 6);
}

// 3 x 2 at 24 bits behind the 12-byte header of the oldest BMP files.
QByteArray coreHeaderBitmap() {
  // 14 bytes of file header and 12 of info header; with no table, the pixels follow at 26. Width,
  // height, planes and bit count are 16-bit fields here.
  QByteArray bytes(26, '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(bytes, 10, 26);
  put32(bytes, 14, 12);
  put16(bytes, 18, 3);
  put16(bytes, 20, 2);
  put16(bytes, 22, 1);
  put16(bytes, 24, 24);
  for (const int y : {1, 0}) {
    // Three pixels take 9 bytes, and rows are padded to a multiple of 4, so each is 12 bytes with
    // 3 zeros at its end.
    QByteArray row(rowBytes(3, 24), '\0');
    for (int x = 0; x < 3; ++x) {
      const std::uint32_t c = pattern(x, y);
      // Colours are stored blue first, while pattern holds blue in its highest used byte, so the
      // bytes go out from high to low.
      row[3 * x] = static_cast<char>(c >> 16);
      row[3 * x + 1] = static_cast<char>(c >> 8 & 0xFF);
      row[3 * x + 2] = static_cast<char>(c & 0xFF);
    }
    bytes += row;
  }
  return bytes;
}

TEST_F(LoadTest, OldestHeaderOpens) {
  TPicture picture;
  EXPECT_EQ(loadFailure(picture, writeFile(dir, "core.bmp", coreHeaderBitmap())), "");
  expectPattern(picture, 3, 2, "12-byte header");
}

TEST_F(LoadTest, EveryCutOfAValidFileIsAStreamReadError) {
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {{"true.bmp", validBitmap()},
               {"rle.bmp", runLengthBitmap()},
               {"core.bmp", coreHeaderBitmap()},
               {"bitfields.bmp", trueColourFile({.bitCount = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF}},
                                                [](int x, int y) { return QByteArray(4, static_cast<char>(x + y)); })},
               {"icon.ico", iconFile()}};
  for (const auto& f : files) {
    TPicture picture;
    // The whole file must load first; otherwise the failures below could come from a bad sample
    // instead of the cut.
    ASSERT_EQ(loadFailure(picture, writeFile(dir, f.name, f.bytes)), "") << f.name << " whole";
    // Begins at 1 because an empty file is reported as an invalid image, not as a read error, and
    // stops one byte short of the whole.
    for (qsizetype length = 1; length < f.bytes.size(); ++length) {
      const std::string failure = loadFailure(picture, writeFile(dir, f.name, f.bytes.left(length)));
      ASSERT_EQ(failure, cutShort) << f.name << " cut to " << length << " of " << f.bytes.size() << " bytes";
    }
  }
}

TEST_F(LoadTest, RunLengthBitmapWithinItsBoundsOpens) {
  TPicture picture;
  EXPECT_EQ(loadFailure(picture, writeFile(dir, "rle.bmp", runLengthBitmap())), "");
  ASSERT_EQ(picture.Kind(), GraphicKind::Bitmap);
  EXPECT_EQ(picture.Bitmap().pixel(0, 3), qRgb(255, 255, 255));
  // No code ever reaches the top row, so this checks that skipped pixels are filled and not left
  // undefined.
  EXPECT_EQ(picture.Bitmap().pixel(0, 0), qRgb(0, 0, 0));
}

TEST_F(LoadTest, FourBitRunsAndLiteralsTakeTheirNibblesInOrder) {
  // 6 x 1: a run of 3 alternating indices 1 and 2, then literal indices 2, 0, 1.
  QByteArray bytes = bitmapHeaders({.width = 6, .height = 1, .bitCount = 4, .compression = 2, .coloursUsed = 3,
                                    .pixelOffset = 54 + 12});
  bytes += QByteArray("\x00\x00\x00\x00" "\x00\x00\xff\x00" "\xff\x00\x00\x00", 12);  // black, red, blue
  // 03 12 gives indices 1, 2, 1. 00 03 announces three literal indices, read from 20 10 as 2, 0, 1
  // with the last nibble unused, and 00 01 ends the bitmap.
  bytes += QByteArray("\x03\x12" "\x00\x03\x20\x10" "\x00\x01", 8);
  TPicture picture;
  ASSERT_EQ(loadFailure(picture, writeFile(dir, "rle4.bmp", bytes)), "");
  const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), black = qRgb(0, 0, 0);
  const QRgb expected[] = {red, blue, red, blue, black, red};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(picture.Bitmap().pixel(x, 0), expected[x]) << x;

  // The same literal run one pixel wider than the picture.
  bytes[bytes.size() - 5] = '\x04';
  // The changed byte is the literal count, now 4: 3 + 4 = 7 pixels exceed the row of 6. Two bytes
  // still hold four nibbles, so the file is invalid, not cut short.
  EXPECT_EQ(loadFailure(picture, writeFile(dir, "rle4wide.bmp", bytes)), notBitmap);
}

TEST_F(LoadTest, ContentDoesNotChooseTheKind) {
  // An icon's bytes under a bitmap's name are not a bitmap, and the other way round.
  TPicture picture;
  EXPECT_EQ(loadFailure(picture, writeFile(dir, "icon.bmp", iconFile())), notBitmap);
  EXPECT_EQ(loadFailure(picture, writeFile(dir, "bitmap.ico", validBitmap())), notIcon);
  // Two failed loads must leave a picture that never held anything still empty.
  EXPECT_TRUE(picture.Empty());
}

TEST_F(LoadTest, IconOpensAtItsOwnSizeAndKeepsItsBytes) {
  TPicture picture;
  EXPECT_EQ(loadFailure(picture, writeFile(dir, "small.ICO", iconFile())), "");
  EXPECT_EQ(picture.Kind(), GraphicKind::Icon);
  EXPECT_EQ(picture.Width(), 16);
  EXPECT_EQ(picture.Height(), 16);
  EXPECT_EQ(picture.Rendering().pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(picture.Rendering().pixelColor(5, 5), QColor(10, 200, 30));
  EXPECT_EQ(picture.FileExtension(), ".ico");
}

TEST_F(LoadTest, SuccessfulLoadReplacesTheOldPictureOfAnotherKind) {
  TPicture picture;
  ASSERT_EQ(loadFailure(picture, writeFile(dir, "first.ico", iconFile())), "");
  const auto iconGeneration = picture.Generation();
  ASSERT_EQ(loadFailure(picture, writeFile(dir, "second.bmp", bitmapFile(2, 2, pattern))), "");
  expectPattern(picture, 2, 2, "bitmap after icon");
  EXPECT_NE(picture.Generation(), iconGeneration);
}

// Large pictures are read in strips of rows, several strips at a time: at
// 4097 x 4097 every row is checked, so each strip, and each batch of strips,
// shows whether it landed in its place.
class StripTest : public LoadTest {
 protected:
  // One more than 4096, so rows need padding in both formats: 4097 bytes become 4100 at 8 bits,
  // and 12291 become 12292 at 24.
  static constexpr int side = 4097;
  // Expects i in 0..255. Red is i itself, so no two entries share a colour; 200 gives red 200,
  // green 55, blue 100.
  static std::uint32_t paletteColour(int i) { return i | (255 - i) << 8 | (i / 2) << 16; }
  // Each row is shifted by 3 entries from the one above, so it differs from its neighbours: column
  // 0 has index 3 in row 1 and 300 & 0xFF = 44 in row 100.
  static int index(int x, int y) { return (x + 3 * y) & 0xFF; }

  QByteArray eightBitFile(bool topDown) const {
    QByteArray bytes = bitmapHeaders(
        {.width = side, .height = topDown ? -side : side, .bitCount = 8, .pixelOffset = 54 + 1024});
    for (int i = 0; i < 256; ++i) {
      const std::uint32_t c = paletteColour(i);
      bytes += static_cast<char>(c >> 16);
      bytes += static_cast<char>(c >> 8 & 0xFF);
      bytes += static_cast<char>(c & 0xFF);
      bytes += '\0';
    }
    const int stride = rowBytes(side, 8);
    QByteArray row(stride, '\0');
    for (int i = 0; i < side; ++i) {
      // i counts rows in file order and y in picture order. Stored bottom-up, the first row
      // written is y = 4096; the loop fills only the 4097 pixels, so the padding stays zero.
      const int y = topDown ? i : side - 1 - i;
      for (int x = 0; x < side; ++x) row[x] = static_cast<char>(index(x, y));
      bytes += row;
    }
    return bytes;
  }

  void expectRows(const TPicture& picture, const std::function<std::uint32_t(int, int)>& colour, const char* what) {
    ASSERT_EQ(picture.Width(), side) << what;
    ASSERT_EQ(picture.Height(), side) << what;
    for (int y = 0; y < side; ++y) {
      // Reads each row as words, which avoids a call to pixel() for each of nearly 17 million
      // pixels. The const access does not make the image copy itself.
      const auto* row = reinterpret_cast<const foundation::PixelWord*>(picture.Bitmap().constScanLine(y));
      for (int x = 0; x < side; ++x) {
        ASSERT_EQ(static_cast<std::uint32_t>(foundation::colourOf(row[x])), colour(x, y))
            << what << " at " << x << "," << y;
      }
    }
  }
};

TEST_F(StripTest, PalettedRowsLandInPlaceEitherRowOrder) {
  for (const bool topDown : {false, true}) {
    const char* what = topDown ? "top-down" : "bottom-up";
    TPicture picture;
    ASSERT_EQ(loadFailure(picture, writeFile(dir, "strips8.bmp", eightBitFile(topDown))), "") << what;
    // The same expected colours serve both row orders, because eightBitFile has already placed
    // each row according to its order.
    expectRows(picture, [](int x, int y) { return paletteColour(index(x, y)); }, what);
  }
}

TEST_F(StripTest, TrueColourRowsLandInPlace) {
  TPicture picture;
  ASSERT_EQ(loadFailure(picture, writeFile(dir, "strips24.bmp", bitmapFile(side, side, pattern))), "");
  expectRows(picture, pattern, "24 bits");
}

}  // namespace
