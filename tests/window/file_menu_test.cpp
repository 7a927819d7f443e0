// The file menu: opening a picture into the source and work panes, cancel,
// the loader's messages in the error box, and saving the work picture.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/application.h"
#include "window_fixture.h"

namespace {

// QBuffer writes straight into bytes, so the array returned holds a complete BMP file, headers
// included. The failure cases build on that: they put it under a wrong extension or cut it in
// half.
QByteArray bmpBytes(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "BMP");
  return bytes;
}

// A file that can't be opened gives an empty array, the same as an empty file. A comparison
// therefore proves something only when one side is known to have content, as the icon and the
// "earlier content" files do.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class FileMenuTest : public WindowTest {
 protected:
  // Both accessors hand on a reference into the pane's picture, so they show its state at the time
  // of the call. Take a QImage copy to keep pixels across a later menu action.
  const QImage& source() const { return form->Image1->Picture().Bitmap(); }
  const QImage& work() const { return form->Image2->Picture().Bitmap(); }
  // Checks that a pane scales its picture into a fixed area of 329 x 297 without keeping its
  // proportions. The name is streamed into each check because the helper runs for two panes and a
  // failure would not say which.
  void expectStretched(const char* name) {
    platform::TImage* image = pane(QString::fromLatin1(name));
    EXPECT_FALSE(image->AutoSize()) << name;
    EXPECT_FALSE(image->Proportional()) << name;
    EXPECT_TRUE(image->Stretch()) << name;
    EXPECT_EQ(image->size(), QSize(329, 297)) << name;
  }
};

TEST_F(FileMenuTest, OpeningABitmapFillsBothPanesAndTheRegionsCorner) {
  const QImage picture = fixturePicture(640, 480);
  open(writeBitmap(QStringLiteral("wide.bmp"), picture));
  ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
  // An ASSERT rather than an EXPECT, since the lines below index the first request and must not
  // run on an empty list.
  ASSERT_EQ(dialogRequests.size(), 1u);
  EXPECT_FALSE(dialogRequests[0].save);
  EXPECT_EQ(dialogRequests[0].filters,
            (QStringList{"All (*.bmp;*.ico;*.emf;*.wmf)", "Bitmaps (*.bmp)", "Icons (*.ico)",
                         "Enhanced Metafiles (*.emf)", "Metafiles (*.wmf)"}));
  EXPECT_EQ(text("Edit1"), "640");
  EXPECT_EQ(text("Edit2"), "480");
  EXPECT_EQ(text("Edit89"), "1");
  EXPECT_EQ(text("Edit90"), "1");
  EXPECT_EQ(firstDifference(picture, source()), "");
  EXPECT_EQ(firstDifference(picture, work()), "");
  expectStretched("Image1");
  expectStretched("Image2");
  // Opening fills the two panes only. The third picture stays empty until something else draws it.
  EXPECT_TRUE(form->Image3->Picture().Empty());
}

TEST_F(FileMenuTest, UpperCaseExtensionOpensAsABitmap) {
  open(writeBitmap(QStringLiteral("PHOTO.BMP"), fixturePicture(20, 10)));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(form->Image1->Picture().Kind(), platform::GraphicKind::Bitmap);
  EXPECT_EQ(text("Edit1"), "20");
}

// The fields are first given 5 and 6, so the zeros afterwards can only come from the cancelled
// dialog writing the size of an empty source, not from values left untouched.
TEST_F(FileMenuTest, CancelBeforeAnyPictureLeavesBothEmptyAndTheCornerAtZero) {
  type(QStringLiteral("Edit1"), QStringLiteral("5"));
  type(QStringLiteral("Edit2"), QStringLiteral("6"));
  cancelOpen();
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(form->Image1->Picture().Empty());
  EXPECT_TRUE(form->Image2->Picture().Empty());
  EXPECT_EQ(text("Edit1"), "0");
  EXPECT_EQ(text("Edit2"), "0");
  expectStretched("Image2");
  expectStretched("Image1");
}

// Cancel still copies the source pane into the work pane and rewrites the size fields. The typed
// 20 x 20 is therefore replaced by 329 x 297, the size of the blank bitmap the analysis left in
// the source.
TEST_F(FileMenuTest, CancelCopiesTheBlankSourceThatAnAnalysisMadeBeforeAnyPicture) {
  type(QStringLiteral("Edit1"), QStringLiteral("20"));
  type(QStringLiteral("Edit2"), QStringLiteral("20"));
  click(QStringLiteral("Button3"));  // reads the empty source: a white bitmap of the pane's size
  cancelOpen();
  QImage white(329, 297, QImage::Format_RGB32);
  white.fill(Qt::white);
  EXPECT_EQ(firstDifference(white, work()), "");
  EXPECT_EQ(text("Edit1"), "329");
  EXPECT_EQ(text("Edit2"), "297");
  EXPECT_TRUE(errors.empty());
}

TEST_F(FileMenuTest, CancelAfterAnAnalysisPutsTheSourceBackAndKeepsTheGrid) {
  // Nine cells across and nine down: 36 / 9 = 4 pixels wide, 27 / 9 = 3 pixels high. Cells start
  // at pixel 1, not 0, which the expected area at the end of the test depends on.
  const QImage picture = fixturePicture(36, 27);  // cells of 4 x 3
  open(writeBitmap(QStringLiteral("p.bmp"), picture));
  type(QStringLiteral("Edit3"), QStringLiteral("100"));
  click(QStringLiteral("Button3"));
  ASSERT_EQ(form->Button3->Tag, 1);
  // The grid's texts are stored row by row, and the loop after the cancel counts k in the same
  // order. Changing the nesting of one loop means changing the other.
  std::vector<QString> grid;
  for (int row = 1; row <= 9; ++row)
    for (int column = 1; column <= 9; ++column) grid.push_back(gridField(row, column)->Text());
  // A copy, not a reference: it has to keep the pixels as they were before the cancel for the
  // comparison further down.
  const QImage framedView = form->Image3->Picture().Bitmap();
  // A wrong width is typed on purpose, so that finding 36 again shows the field was rewritten from
  // the picture.
  type(QStringLiteral("Edit1"), QStringLiteral("3"));

  cancelOpen();
  EXPECT_EQ(firstDifference(picture, work()), "") << "work pane holds the unprocessed source";
  EXPECT_EQ(text("Edit1"), "36");
  EXPECT_EQ(text("Edit2"), "27");
  EXPECT_EQ(form->Button3->Tag, 1);
  EXPECT_EQ(text("Edit3"), "100");
  EXPECT_EQ(text("Edit15"), "80");
  EXPECT_EQ(text("Edit14"), "300");
  for (int row = 1, k = 0; row <= 9; ++row)
    for (int column = 1; column <= 9; ++column, ++k) EXPECT_EQ(gridField(row, column)->Text(), grid[k]);
  EXPECT_EQ(firstDifference(framedView, form->Image3->Picture().Bitmap()), "");

  // Still armed: an edit binarizes that cell of the fresh copy, cell (3, 5)
  // being columns 17..20 and rows 7..9. Level 0 makes every pixel black.
  type(QStringLiteral("Edit30"), QStringLiteral("0"));
  QImage expected = picture;
  // Cell (3, 5) covers x from (5 - 1) * 4 + 1 = 17 to 20 and y from (3 - 1) * 3 + 1 = 7 to 9.
  // Everything outside must still equal the source, which proves that the edit worked on the fresh
  // copy and not on the earlier binarized picture.
  for (int y = 7; y <= 9; ++y)
    for (int x = 17; x <= 20; ++x) expected.setPixel(x, y, qRgb(0, 0, 0));
  EXPECT_EQ(firstDifference(expected, work()), "");
}

TEST_F(FileMenuTest, LoaderFailuresShowTheirMessageAndChangeNothing) {
  // The sizes differ, 40 x 31 here against 30 x 20 for the picture being refused, so a
  // half-finished load would show in the size fields as well as in the pixels.
  const QImage previous = fixturePicture(40, 31);
  const QByteArray valid = bmpBytes(fixturePicture(30, 20));
  struct Case {
    const char* file;
    QByteArray content;  // nothing written when null
    QString message;     // as the error box shows it
  };
  const QString missing = path(QStringLiteral("missing.bmp"));
  // The first three cases hold a valid bitmap, so it is the extension alone that gets them
  // refused, and the message repeats it as typed, or a bare dot if there is none. The others have
  // an accepted extension and fail on their content.
  const Case cases[] = {
      {"photo.JPG", valid, QStringLiteral("Unknown picture file extension (.JPG)")},
      {"photo", valid, QStringLiteral("Unknown picture file extension (.)")},
      {"photo.png", valid, QStringLiteral("Unknown picture file extension (.png)")},
      {"text.bmp", QByteArray("this is not a bitmap at all, just some words"),
       QStringLiteral("Bitmap image is not valid.")},
      {"cut.bmp", valid.left(valid.size() / 2), QStringLiteral("Stream read error.")},
      {"icon.ico", QByteArray("no icon here"), QStringLiteral("Icon image is not valid.")},
      {"drawing.wmf", QByteArray("no metafile here"), QStringLiteral("Metafile is not valid.")},
  };
  open(writeBitmap(QStringLiteral("previous.bmp"), previous));
  ASSERT_TRUE(errors.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The list must be emptied on each pass, or the count of one below would include the previous
    // case's message.
    errors.clear();
    open(writeBytes(QString::fromLatin1(c.file), c.content));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, c.message);
    EXPECT_EQ(errors[0].caption, platform::Application().Title());
    EXPECT_EQ(firstDifference(previous, source()), "");
    EXPECT_EQ(firstDifference(previous, work()), "");
    EXPECT_EQ(text("Edit1"), "40");
    EXPECT_EQ(text("Edit2"), "31");
  }
  errors.clear();
  open(missing);
  ASSERT_EQ(errors.size(), 1u);
  // Only the fixed part of the message is compared exactly. The rest is the system's own wording,
  // so the test just requires that something follows the prefix.
  const QString prefix = QStringLiteral("Cannot open file \"%1\". ").arg(missing);
  EXPECT_TRUE(errors[0].text.startsWith(prefix)) << errors[0].text.toStdString();
  EXPECT_GT(errors[0].text.size(), prefix.size()) << "the system's reason follows";
  EXPECT_EQ(firstDifference(previous, work()), "");
}

TEST_F(FileMenuTest, ANameTooLongForTheFolderShowsTheSystemsReason) {
  // 296 letters and the four characters of ".bmp" make a name of 300, above the 255 bytes that
  // common Linux file systems allow for one name. The file is never created; opening it fails on
  // the name itself.
  const QString tooLong = path(QString(296, QLatin1Char('n')) + QStringLiteral(".bmp"));
  open(tooLong);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, QStringLiteral("Cannot open file \"%1\". File name too long.").arg(tooLong));
  EXPECT_TRUE(form->Image1->Picture().Empty());
}

namespace {

// Stores the low byte first, as BMP and ICO headers do: 40 becomes 28 00 in hexadecimal. It writes
// over bytes in place, so the array must already reach offset + 1.
void put16(QByteArray& bytes, int offset, quint32 value) {
  for (int i = 0; i < 2; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
// The four-byte form, again low byte first: 100000 is 0x000186A0 and is stored as A0 86 01 00. The
// array must already reach offset + 3.
void put32(QByteArray& bytes, int offset, quint32 value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A run-length coded 8-bit bitmap whose headers claim the given size; its
// few bytes of pixel data could never fill it.
QByteArray runLengthBitmapClaiming(quint32 width, quint32 height) {
  // File header, info header, one colour and four bytes of pixel data, 62 in all. Starting from
  // zeros leaves the fields not set below at 0, among them the reserved ones.
  QByteArray bytes(14 + 40 + 4 + 4, '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(bytes, 2, bytes.size());
  // Where the pixel data starts, 58, just after the single colour. It has to change together with
  // the colour count further down.
  put32(bytes, 10, 14 + 40 + 4);
  put32(bytes, 14, 40);
  put32(bytes, 18, width);
  put32(bytes, 22, height);
  put16(bytes, 26, 1);
  put16(bytes, 28, 8);
  put32(bytes, 30, 1);  // RLE8
  put32(bytes, 46, 1);  // one colour in the table
  // Byte 58 is already zero, so the pair reads 00 01, the run-length code that ends the picture
  // before a single pixel is drawn.
  bytes[58 + 1] = 1;    // end of the bitmap
  return bytes;
}

// An icon holding one PNG image whose header claims the given size.
QByteArray iconClaiming(quint32 width, quint32 height) {
  // A 6-byte directory, one 16-byte entry and the first 24 bytes of a PNG stream, which stops
  // right after its width and height: 46 bytes in all.
  QByteArray bytes(6 + 16 + 24, '\0');
  put16(bytes, 2, 1);
  put16(bytes, 4, 1);
  // The entry gives the image's length, 24, and then its offset, 22, which is the directory and
  // the entry together. Both must follow any change to the layout above.
  put32(bytes, 6 + 8, 24);
  put32(bytes, 6 + 12, 22);
  bytes.replace(22, 8, QByteArray("\x89PNG\r\n\x1a\n", 8));
  put32(bytes, 30, 13);
  bytes.replace(34, 4, "IHDR");
  for (int i = 0; i < 4; ++i) {
    // PNG numbers are stored high byte first, unlike the icon fields around them, so put32 can't
    // be used: 100000 is written as 00 01 86 A0.
    bytes[38 + i] = static_cast<char>((width >> (24 - 8 * i)) & 0xFF);
    bytes[42 + i] = static_cast<char>((height >> (24 - 8 * i)) & 0xFF);
  }
  return bytes;
}

}  // namespace

// At four bytes a pixel, 100000 x 100000 would need 40,000,000,000 bytes. Both files are tiny, so
// the refusal has to come from the claimed size, and the small picture opened before must survive
// it.
TEST_F(FileMenuTest, PictureTooLargeToHoldIsRefused) {
  const QImage previous = fixturePicture(10, 10);
  open(writeBitmap(QStringLiteral("small.bmp"), previous));
  struct Case {
    const char* file;
    QByteArray content;
  };
  for (const Case& c : {Case{"huge.bmp", runLengthBitmapClaiming(100000, 100000)},
                        Case{"huge.ico", iconClaiming(100000, 100000)}}) {
    SCOPED_TRACE(c.file);
    errors.clear();
    open(writeBytes(QString::fromLatin1(c.file), c.content));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QStringLiteral("Picture of 100000 x 100000 pixels is too large to hold in memory."));
    EXPECT_EQ(text("Edit1"), "10");
    EXPECT_EQ(firstDifference(previous, source()), "");
    EXPECT_EQ(firstDifference(previous, work()), "");
  }
}

// The analysis of a bitmap comes first so that Tag is 1 and the grid holds real levels. Without
// it, a Tag of 0 and an unchanged grid after the icon would prove nothing.
TEST_F(FileMenuTest, AnalysisOfAnIconFailsAndLeavesFlagZeroAndGridAsItWas) {
  open(writeBitmap(QStringLiteral("p.bmp"), fixturePicture(36, 27)));
  type(QStringLiteral("Edit3"), QStringLiteral("100"));
  click(QStringLiteral("Button3"));
  ASSERT_EQ(form->Button3->Tag, 1);
  const QString levelBefore = gridField(2, 2)->Text();

  open(writeIcon(QStringLiteral("sign.ico")));
  ASSERT_TRUE(errors.empty());
  EXPECT_EQ(form->Image1->Picture().Kind(), platform::GraphicKind::Icon);
  EXPECT_EQ(text("Edit1"), "16");
  EXPECT_EQ(text("Edit2"), "16");
  click(QStringLiteral("Button3"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, QStringLiteral("Can only modify an image if it contains a bitmap."));
  EXPECT_EQ(form->Button3->Tag, 0);
  EXPECT_EQ(gridField(2, 2)->Text(), levelBefore);
  EXPECT_EQ(form->Image2->Picture().Kind(), platform::GraphicKind::Icon);
}

TEST_F(FileMenuTest, SaveNamesTheFileAfterThePicturesKind) {
  const QImage picture = fixturePicture(12, 9);
  open(writeBitmap(QStringLiteral("in.bmp"), picture));
  struct Case {
    const char* chosen;
    const char* written;
  };
  // The bitmap extension is recognised in any case and kept as typed, and only the last extension
  // counts: "dotted.bmp.txt" ends in .txt and so gets .bmp added.
  for (const Case& c : {Case{"result", "result.bmp"}, Case{"kept.bmp", "kept.bmp"}, Case{"UPPER.BMP", "UPPER.BMP"},
                        Case{"mixed.Bmp", "mixed.Bmp"}, Case{"dotted.bmp.txt", "dotted.bmp.txt.bmp"}}) {
    SCOPED_TRACE(c.chosen);
    save(path(QString::fromLatin1(c.chosen)));
    EXPECT_TRUE(errors.empty());
    const QString written = path(QString::fromLatin1(c.written));
    QImage reread(written, "BMP");
    EXPECT_EQ(firstDifference(picture, reread), "");
    // Guards against doubling the extension, such as "kept.bmp.bmp" for a name that already had
    // one.
    EXPECT_FALSE(QFileInfo::exists(path(QString::fromLatin1(c.written) + ".bmp")));
  }
  EXPECT_TRUE(replaceQuestions.empty());
}

TEST_F(FileMenuTest, IconIsSavedAsItsOwnBytesUnderAnIconName) {
  const QString icon = writeIcon(QStringLiteral("sign.ico"));
  open(icon);
  save(path(QStringLiteral("copy")));
  // For an icon, .bmp is a foreign extension, so .ico is added after it instead of replacing it.
  save(path(QStringLiteral("named.bmp")));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(fileBytes(path(QStringLiteral("copy.ico"))), fileBytes(icon));
  EXPECT_EQ(fileBytes(path(QStringLiteral("named.bmp.ico"))), fileBytes(icon));
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("copy.bmp"))));
}

TEST_F(FileMenuTest, ReplacingAnExistingFileAsksFirst) {
  const QImage picture = fixturePicture(12, 9);
  open(writeBitmap(QStringLiteral("in.bmp"), picture));
  const QString target = writeBytes(QStringLiteral("old.bmp"), QByteArray("earlier content"));

  replaceAnswer = false;
  save(target);
  ASSERT_EQ(replaceQuestions.size(), 1u);
  EXPECT_EQ(replaceQuestions[0], target);
  EXPECT_EQ(fileBytes(target), QByteArray("earlier content"));

  replaceAnswer = true;
  // The short name must be completed to "old.bmp" before the check for an existing file, or no
  // second question would be asked. The questions add up over the test, hence two.
  save(path(QStringLiteral("old")));
  EXPECT_EQ(replaceQuestions.size(), 2u);
  EXPECT_EQ(firstDifference(picture, QImage(target, "BMP")), "");
  EXPECT_TRUE(errors.empty());
}

// One name is free and the other is taken. With no picture, even the taken one must raise no
// question and keep its content.
TEST_F(FileMenuTest, SavingWithoutAPictureWritesNothingAndAsksNothing) {
  writeBytes(QStringLiteral("there.bmp"), QByteArray("earlier content"));
  save(path(QStringLiteral("nothing")));
  save(path(QStringLiteral("there.bmp")));
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(replaceQuestions.empty());
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("nothing.bmp"))));
  EXPECT_EQ(fileBytes(path(QStringLiteral("there.bmp"))), QByteArray("earlier content"));
}

TEST_F(FileMenuTest, CancellingTheSaveDialogWritesNothing) {
  open(writeBitmap(QStringLiteral("in.bmp"), fixturePicture(12, 9)));
  // An empty answer stands for a cancelled dialog. The opening already made one request, so the
  // save dialog is the second.
  dialogAnswers.push_back(std::nullopt);
  chooseMenu(QStringLiteral("N2"));
  ASSERT_EQ(dialogRequests.size(), 2u);
  EXPECT_TRUE(dialogRequests[1].save);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("in.bmp")});
}

TEST_F(FileMenuTest, SaveIntoAMissingFolderShowsTheCreateError) {
  open(writeBitmap(QStringLiteral("in.bmp"), fixturePicture(12, 9)));
  const QString target = path(QStringLiteral("no/such/folder/out.bmp"));
  save(target);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].text.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(target)))
      << errors[0].text.toStdString();
  // The missing folders are not created on the way; the save just fails.
  EXPECT_FALSE(QFileInfo::exists(target));
}
