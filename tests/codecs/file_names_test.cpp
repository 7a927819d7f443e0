// Names as the files' messages and the batch take them: bytes, never decoded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "codecs/bilevel_file.h"
#include "codecs/errors.h"
#include "codecs/file_io.h"
#include "codecs/picture_kinds.h"
#include "codecs/scan_reader.h"

namespace {

// Gives an empty string when getcwd fails, as it does for a path that does not fit in the 4096
// bytes; the callers build their expected names from this.
std::string currentFolder() {
  char folder[4096];
  return getcwd(folder, sizeof folder) ? folder : "";
}

TEST(FileNames, FullPathIsAbsoluteAndClean) {
  const std::string here = currentFolder();
  // The relative cases below expect this folder in front, so an empty one would make their
  // expected paths wrong.
  ASSERT_FALSE(here.empty());
  struct Case {
    std::string name, full;
  };
  // Cleaning works on the text of the path: in the second case the doubled slash and "." drop out
  // and "c/.." cancels, leaving /a/b/d.bmp. A ".." at the root stays at the root.
  const Case cases[] = {
      {"/a/b.bmp", "/a/b.bmp"},
      {"/a//b/./c/../d.bmp", "/a/b/d.bmp"},
      {"/a/b/", "/a/b"},
      {"/../..", "/"},
      {"page.bmp", here + "/page.bmp"},
      {"./:page.bmp", here + "/:page.bmp"},
      {"s/\xff\xfe.tif", here + "/s/\xff\xfe.tif"},  // not UTF-8: the bytes as they are
  };
  for (const Case& c : cases) EXPECT_EQ(codecs::fullPath(c.name), c.full) << c.name;
}

// A dot in a folder's name does not count, so "a.d/page" has no extension. A leading dot does
// count: ".png" gives "png", where std::filesystem would find none.
TEST(FileNames, ExtensionIsWhatFollowsTheLastDotOfTheLastPart) {
  EXPECT_EQ(codecs::extensionOf("a/b.c/page.TIF"), "TIF");
  EXPECT_EQ(codecs::extensionOf("a.d/page"), "");
  EXPECT_EQ(codecs::extensionOf("page."), "");
  EXPECT_EQ(codecs::extensionOf("a/.png"), "png");
  EXPECT_EQ(codecs::extensionOf("\xff.jpeg"), "jpeg");
}

TEST(FileNames, ResultKindsComeFromTheScansExtensions) {
  using codecs::BilevelFormat;
  // The last name ends in a part "x" with no extension, though its folder looks like a PNG.
  const std::pair<const char*, std::optional<BilevelFormat>> cases[] = {
      {"out/r.TIFF", BilevelFormat::Tiff}, {"r.tif", BilevelFormat::Tiff}, {"r.Png", BilevelFormat::Png},
      {"r.jpg", std::nullopt},             {"r.bmp", std::nullopt},        {"r.png/x", std::nullopt},
  };
  for (const auto& [name, format] : cases) EXPECT_EQ(codecs::bilevelFormatOfName(name), format) << name;
}

TEST(FileNames, PictureKindsComeFromTheExtensionInAnyLetterCase) {
  using codecs::GraphicKind;
  const std::pair<const char*, GraphicKind> cases[] = {
      {"a/page.BMP", GraphicKind::Bitmap}, {"icon.Ico", GraphicKind::Icon},  {"x.wmf", GraphicKind::Metafile},
      {"x.EMF", GraphicKind::Metafile},    {"dots.in.bmp", GraphicKind::Bitmap},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(codecs::graphicKindOfName(name), kind) << name;
  // Any other is refused with the extension's bytes in the message.
  const std::pair<const char*, const char*> unknown[] = {
      {"page.gif", "Unknown picture file extension (.gif)"},
      {"bmp.d/page", "Unknown picture file extension (.)"},
      {"page.b\xe9p", "Unknown picture file extension (.b\xe9p)"},
  };
  for (const auto& [name, message] : unknown) {
    try {
      codecs::graphicKindOfName(name);
      ADD_FAILURE() << name << ": accepted";
    } catch (const codecs::EInvalidGraphic& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
}

// The folder "no/such" need not exist for ".." to cancel it: the message shows the cleaned path,
// followed by the system's text for ENOENT.
TEST(FileNames, AMissingFileNamesItsFullPathAndTheSystemReason) {
  try {
    codecs::readFileBytes("no/such/../file.json", 1 << 20);
    FAIL() << "read";
  } catch (const codecs::EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot open file \"" + currentFolder() + "/no/file.json\". No such file or directory");
  }
}

}  // namespace
