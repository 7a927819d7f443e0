// The file menu's scan items: a scan opened into both panes as a bitmap is,
// and the work picture saved as a 1-bit TIFF or PNG file.
#include <tiffio.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "codecs/memory_source.h"
#include "codecs/scan_reader.h"
#include "platform/pixels_of.h"
#include "scan_files.h"
#include "window_fixture.h"

namespace {

using scan_files::Bytes;
using scan_files::Words;

// Red and green add up to 255 while blue follows the product of x and y, so swapped channels,
// swapped axes or a shifted row change the words. At (10, 4) red is 62, green 193 and blue 40. The
// width of 53 is not a multiple of 8, so a 1-bit row ends inside a byte.
const Words scanPicture = scan_files::wordsOf(53, 41, [](auto x, auto y) {
  const unsigned red = (x * 5 + y * 3) % 256;
  return scan_files::rgb(red, 255 - red, (x * y) % 256);
});

// The pages keep the order of the vector, and the one resolution, in dots per inch, goes to all of
// them.
Bytes tiffOfPages(const std::vector<Words>& pages, float dotsPerInch) {
  std::vector<scan_files::TiffPage> tiff;
  for (const Words& words : pages) {
    scan_files::TiffPage page;
    page.width = words.width;
    page.height = words.height;
    page.compression = COMPRESSION_LZW;
    // Component c is byte c of the word, counted from the lowest, so c = 0 reads red. The capture
    // refers to the element of pages, not to a loop copy, and so still holds when tiffFile runs
    // after the loop.
    page.sample = [&words](auto x, auto y, int c) { return words.at(x, y) >> (8 * c) & 0xFF; };
    page.resolution = dotsPerInch;
    tiff.push_back(page);
  }
  return scan_files::tiffFile(tiff);
}
// The resolution is in pixels per metre here, unlike the TIFF helper's dots per inch: 11811 per
// metre is 300 dots per inch. With nullopt the layout gets no resolution at all.
Bytes pngOf(const Words& words, std::optional<std::uint32_t> perMetre) {
  scan_files::PngLayout layout;
  layout.width = words.width;
  layout.height = words.height;
  layout.sample = [&words](auto x, auto y, int c) { return words.at(x, y) >> (8 * c) & 0xFF; };
  layout.pixelsPerMetre = perMetre;
  return scan_files::pngFile(layout);
}

// Sets the top byte of the words to 0xFF, so comparing two pictures depends on their three colour
// bytes only.
Words wordsOf(const QImage& image) {
  const foundation::ConstSurface pixels = platform::pixelsOf(image);
  return scan_files::wordsOf(pixels.width, pixels.height, [&](auto x, auto y) { return pixels.row(y)[x] | 0xFF000000u; });
}

// A file that cannot be opened gives the same empty result as an empty file; the failure then
// shows in what the caller does with the bytes.
Bytes fileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return Bytes(bytes.begin(), bytes.end());
}

// What a 1-bit result should read as: the work picture's black and white,
// any other pixel in the object colour (black by default).
Words inkOf(const Words& work, bool whiteObjects = false) {
  return scan_files::wordsOf(work.width, work.height, [&](auto x, auto y) -> foundation::PixelWord {
    // The top byte is filled first, since the two constants below are compared with the whole
    // word.
    const foundation::PixelWord pixel = work.at(x, y) | 0xFF000000u;
    if (pixel == 0xFF000000u || pixel == 0xFFFFFFFFu) return pixel;
    return whiteObjects ? 0xFFFFFFFFu : 0xFF000000u;
  });
}

}  // namespace

// Drives the two scan items through scripted dialogs and reads both panes back as words, so that
// panes, written files and generated pictures can be compared with one another directly.
class ScanMenuTest : public WindowTest {
 protected:
  QString write(const QString& name, const Bytes& bytes) {
    return writeBytes(name, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  }
  // The answer has to be queued before the menu item is chosen, because the dialog takes it while
  // the command runs.
  void openScan(const QString& file) {
    dialogAnswers.push_back(file);
    chooseMenu(QStringLiteral("N7"));
  }
  // The filter stands for the file type picked in the dialog; left empty, it means the first one,
  // TIFF.
  void saveBilevel(const QString& file, const QString& filter = {}) {
    platform::setScriptedNameFilter(filter);
    dialogAnswers.push_back(file);
    chooseMenu(QStringLiteral("N8"));
    // The scripted filter is not part of the fixture, so it is cleared here lest a later dialog
    // inherit it.
    platform::setScriptedNameFilter({});
  }
  // The level goes in first because the button analyses with what the field holds at that moment.
  // A picture must already be open.
  void analyse() {
    type(QStringLiteral("Edit3"), QStringLiteral("128"));
    click(QStringLiteral("Button3"));
  }
  Words source() const { return wordsOf(form->Image1->Picture().Bitmap()); }
  Words work() const { return wordsOf(form->Image2->Picture().Bitmap()); }
};

TEST_F(ScanMenuTest, MenuItemsFollowTheSettingsItems) {
  QStringList captions;
  for (QAction* action : form->file1->actions()) captions << action->text();
  EXPECT_EQ(captions, (QStringList{"открыть", "записать", "записать настройки", "открыть настройки", "открыть скан",
                                   "записать ч/б"}));
}

// All cases run in one window, so from the second on they also show that a new scan replaces the
// one before. The second TIFF page has another size and one flat colour, so taking the wrong page
// would fail both the pixel and the size checks.
TEST_F(ScanMenuTest, ScanOfEachKindFillsBothPanesAsABitmapDoes) {
  const Words second = scan_files::wordsOf(20, 10, [](auto, auto) { return scan_files::rgb(9, 9, 9); });
  // JPEG is lossy, so its cases expect what a direct decode of the same bytes gives, not
  // scanPicture itself.
  const Bytes jpeg = scan_files::jpegFile(scanPicture, scan_files::JpegKind::Colour);
  struct Case {
    const char* name;
    Bytes bytes;
    Words expected;
  };
  const Case cases[] = {
      {"page.png", pngOf(scanPicture, 11811), scanPicture},
      {"PAGE.TIF", tiffOfPages({scanPicture, second}, 300), scanPicture},  // the first of two pages
      {"page.tiff", tiffOfPages({scanPicture}, 300), scanPicture},
      {"photo.JPG", jpeg, scan_files::turboJpegDecode(jpeg)},
      {"photo.jpeg", jpeg, scan_files::turboJpegDecode(jpeg)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that the count of one below belongs to this case alone.
    dialogRequests.clear();
    openScan(write(QString::fromLatin1(c.name), c.bytes));
    ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
    ASSERT_EQ(dialogRequests.size(), 1u);
    EXPECT_FALSE(dialogRequests[0].save);
    EXPECT_EQ(dialogRequests[0].filters, QStringList{"Scans (*.png *.tif *.tiff *.jpg *.jpeg *.bmp)"});
    EXPECT_EQ(form->Image1->Picture().Kind(), platform::GraphicKind::Bitmap);
    EXPECT_EQ(source(), c.expected);
    EXPECT_EQ(work(), c.expected);
    EXPECT_EQ(text("Edit1"), std::to_string(c.expected.width));
    EXPECT_EQ(text("Edit2"), std::to_string(c.expected.height));
    // The panes keep their fixed size and stretch the picture into it, whatever the picture's own
    // size.
    for (platform::TImage* image : {form->Image1, form->Image2}) {
      EXPECT_FALSE(image->AutoSize());
      EXPECT_TRUE(image->Stretch());
      EXPECT_EQ(image->size(), QSize(329, 297));
    }
  }
}

TEST_F(ScanMenuTest, FailedScanShowsItsMessageAndKeepsThePicture) {
  const Bytes png = pngOf(scanPicture, std::nullopt);
  // A good scan comes first, so that there is a picture and a size of 53 by 41 for the failing
  // cases to leave alone.
  openScan(write(QStringLiteral("good.png"), png));
  ASSERT_TRUE(errors.empty());
  struct Case {
    const char* name;
    Bytes bytes;
    QString message;  // as the error box shows it
  };
  // The bad magic number follows from the text itself: its first two letters are 0x6e and 0x6f,
  // which read low byte first give 0x6f6e, or 28526.
  const Case cases[] = {
      {"cut.png", Bytes(png.begin(), png.begin() + png.size() / 2), QStringLiteral("PNG file ends early.")},
      {"words.tif", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'T', 'I', 'F', 'F'},
       QStringLiteral("TIFF image is not valid: Not a TIFF or MDI file, bad magic number 28526 (0x6f6e)")},
      {"empty.jpg", Bytes{}, QStringLiteral("JPEG image is not valid: ")},
      {"notes.txt", Bytes{'x'}, QStringLiteral("Unknown picture file extension (.txt)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    openScan(write(QString::fromLatin1(c.name), c.bytes));
    ASSERT_EQ(errors.size(), 1u);
    // Only the start is compared, as a message may go on with the decoder's own detail.
    EXPECT_TRUE(errors[0].text.startsWith(c.message)) << errors[0].text.toStdString();
    EXPECT_EQ(source(), scanPicture);
    EXPECT_EQ(work(), scanPicture);
    EXPECT_EQ(text("Edit1"), "53");
    EXPECT_EQ(text("Edit2"), "41");
  }
}

// Goes through the ordinary open item, not the scan item. The message repeats the extension in the
// case it was typed, and the source pane stays as empty as it was at start.
TEST_F(ScanMenuTest, OpenStillRefusesAScanByItsExtension) {
  open(write(QStringLiteral("photo.JPG"), scan_files::jpegFile(scanPicture, scan_files::JpegKind::Colour)));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, QStringLiteral("Unknown picture file extension (.JPG)"));
  EXPECT_TRUE(form->Image1->Picture().Empty());
}

// A typed TIFF or PNG extension wins over the filter, in either letter case. Without one the
// filter decides, and a foreign extension is kept and added to: other.bmp becomes other.bmp.tif.
TEST_F(ScanMenuTest, BlackAndWhiteIsSavedByTheTypedExtensionOrTheFilter) {
  openScan(write(QStringLiteral("page.tif"), tiffOfPages({scanPicture}, 300)));
  analyse();
  ASSERT_TRUE(errors.empty());
  const Words expected = inkOf(work());
  struct Case {
    const char* chosen;
    const char* filter;  // empty: the first, TIFF
    const char* written;
    codecs::ScanKind kind;
  };
  const Case cases[] = {
      {"plain", "", "plain.tif", codecs::ScanKind::Tiff},
      {"chosen", "PNG 1-bit (*.png)", "chosen.png", codecs::ScanKind::Png},
      {"typed.PNG", "TIFF Group 4 (*.tif *.tiff)", "typed.PNG", codecs::ScanKind::Png},
      {"typed.tiff", "PNG 1-bit (*.png)", "typed.tiff", codecs::ScanKind::Tiff},
      {"other.bmp", "", "other.bmp.tif", codecs::ScanKind::Tiff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    saveBilevel(path(QString::fromLatin1(c.chosen)), QString::fromLatin1(c.filter));
    ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
    const scan_files::Read read = scan_files::readScan(c.kind, fileBytes(path(QString::fromLatin1(c.written))));
    ASSERT_EQ(read.pages, 1);
    EXPECT_EQ(read.pictures[0], expected);
    ASSERT_TRUE(read.info[0].resolution);
    // 300 / 0.0254 is about 11811.02. The tolerance of 1 leaves room for a format that stores
    // whole pixels per metre.
    EXPECT_NEAR(read.info[0].resolution->pixelsPerMetreX(), 300 / 0.0254, 1);
  }
  // The five written names differ and none existed before, so there was nothing to ask about.
  EXPECT_TRUE(replaceQuestions.empty());
  ASSERT_GE(dialogRequests.size(), 2u);
  EXPECT_TRUE(dialogRequests.back().save);
  EXPECT_EQ(dialogRequests.back().filters, (QStringList{"TIFF Group 4 (*.tif *.tiff)", "PNG 1-bit (*.png)"}));
}

TEST_F(ScanMenuTest, WhiteObjectsMakeTheUntouchedMarginsPaper) {
  openScan(write(QStringLiteral("page.png"), pngOf(scanPicture, std::nullopt)));
  // Switched before the analysis, so that the analysis and the save both work with the white
  // object colour.
  click(QStringLiteral("Button5"));
  analyse();
  saveBilevel(path(QStringLiteral("white")));
  ASSERT_TRUE(errors.empty());
  const scan_files::Read read = scan_files::readScan(codecs::ScanKind::Tiff, fileBytes(path(QStringLiteral("white.tif"))));
  EXPECT_EQ(read.pictures.at(0), inkOf(work(), true));
  EXPECT_EQ(read.pictures.at(0).at(0, 0), 0xFFFFFFFFu);  // row 0 is never binarized
  EXPECT_FALSE(read.info.at(0).resolution);            // none is invented
}

// The first save is refused and must leave the three old bytes; the second is accepted and must
// leave a readable TIFF under the same name.
TEST_F(ScanMenuTest, ReplacingAsksFirstAndNoKeepsTheFile) {
  openScan(write(QStringLiteral("page.png"), pngOf(scanPicture, std::nullopt)));
  const QString target = write(QStringLiteral("old.tif"), Bytes{'o', 'l', 'd'});
  replaceAnswer = false;
  saveBilevel(path(QStringLiteral("old")));
  ASSERT_EQ(replaceQuestions.size(), 1u);
  // Only "old" was chosen, yet the question names old.tif: the extension is added before the check
  // for an existing file.
  EXPECT_EQ(replaceQuestions[0], target);
  EXPECT_EQ(fileBytes(target), (Bytes{'o', 'l', 'd'}));
  replaceAnswer = true;
  saveBilevel(target);
  EXPECT_EQ(replaceQuestions.size(), 2u);
  EXPECT_EQ(scan_files::readScan(codecs::ScanKind::Tiff, fileBytes(target)).pictures.at(0), inkOf(work()));
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), (QStringList{"old.tif", "page.png"}));  // no temporary left
}

TEST_F(ScanMenuTest, NothingToSaveWritesNothing) {
  saveBilevel(path(QStringLiteral("nothing")));
  EXPECT_TRUE(errors.empty());
  // The name checked is the one that the first filter's extension would have given.
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("nothing.tif"))));
}

// Compares whole files, not just pixels, so the resolution has to agree too; that is why both
// inputs carry 11811 pixels per metre.
TEST_F(ScanMenuTest, AScanAndTheSameBitmapGiveTheSameResult) {
  const Bytes png = pngOf(scanPicture, 11811);
  openScan(write(QStringLiteral("page.png"), png));
  analyse();
  saveBilevel(path(QStringLiteral("from-scan.tif")));
  const Words fromScan = work();
  // The same pixels as a BMP file of the same resolution, through "открыть".
  QImage bitmap(scanPicture.width, scanPicture.height, QImage::Format_RGB32);
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 0; x < bitmap.width(); ++x) {
      // The word holds red in its lowest byte, while qRgb takes red, green and blue as arguments,
      // so the bytes are taken apart one by one.
      const auto word = scanPicture.at(x, y);
      bitmap.setPixel(x, y, qRgb(word & 0xFF, word >> 8 & 0xFF, word >> 16 & 0xFF));
    }
  // Without these two calls the BMP would carry QImage's default resolution instead of the scan's.
  bitmap.setDotsPerMeterX(11811);
  bitmap.setDotsPerMeterY(11811);
  open(writeBitmap(QStringLiteral("page.bmp"), bitmap));
  // Only the button is pressed this time: the 128 typed by analyse still stands in Edit3.
  click(QStringLiteral("Button3"));
  saveBilevel(path(QStringLiteral("from-bitmap.tif")));
  ASSERT_TRUE(errors.empty());
  EXPECT_EQ(work(), fromScan);
  EXPECT_EQ(fileBytes(path(QStringLiteral("from-bitmap.tif"))), fileBytes(path(QStringLiteral("from-scan.tif"))));
}
