#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <string>

#include "picture_files.h"
#include "platform/exceptions.h"
#include "platform/picture.h"

namespace {

using namespace picture_files;
using platform::TPicture;

TPicture patternPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGBX8888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = pattern(x, y);
      image.setPixel(x, y, qRgb(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF));
    }
  TPicture picture;
  picture.SetBitmap(image);
  return picture;
}

// The error class and message of a failed save, or "" after a success.
std::string saveFailure(const TPicture& picture, const QString& path) {
  try {
    picture.SaveToFile(path);
  } catch (const platform::EFCreateError& e) {
    return std::string("EFCreateError: ") + e.what();
  } catch (const platform::EWriteError& e) {
    return std::string("EWriteError: ") + e.what();
  }
  return "";
}

// The bytes that saving `picture` writes, saved where nothing gets in the way.
QByteArray savedBytes(const TPicture& picture) {
  QTemporaryDir elsewhere;
  const QString path = elsewhere.filePath("fresh.bmp");
  picture.SaveToFile(path);
  return readFile(path);
}

QStringList filesIn(const QTemporaryDir& dir) {
  return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QTemporaryDir dir;
};

TEST_F(SaveTest, BitmapReadsBackPixelForPixel) {
  // Widths 1 to 4 cover every amount of row padding; 1700 x 900 takes more
  // than one block of rows, the last one part full, each converted on several
  // threads; rows of 1.5 million pixels are longer than a block.
  const QSize sizes[] = {{1, 3}, {2, 3}, {3, 3}, {4, 3}, {1700, 900}, {1500001, 2}};
  for (const QSize size : sizes) {
    const TPicture picture = patternPicture(size.width(), size.height());
    const QString path = dir.filePath(QString("round%1.bmp").arg(size.width()));
    ASSERT_EQ(saveFailure(picture, path), "") << size.width();
    // The rows as a plain writer lays them out, blue, green, red and padding.
    EXPECT_TRUE(readFile(path).mid(54) == bitmapFile(size.width(), size.height(), pattern).mid(54))
        << size.width() << " x " << size.height();
    TPicture loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Bitmap(), picture.Bitmap()) << size.width() << " x " << size.height();
  }
}

TEST_F(SaveTest, BlackAndWhiteSaveAsExactGreys) {
  TPicture picture;
  QImage image(2, 1, QImage::Format_RGBX8888);
  image.setPixel(0, 0, qRgb(0, 0, 0));
  image.setPixel(1, 0, qRgb(255, 255, 255));
  picture.SetBitmap(image);
  const QString path = dir.filePath("bw.bmp");
  ASSERT_EQ(saveFailure(picture, path), "");
  // 24 bits a pixel, the row padded to 8 bytes.
  EXPECT_EQ(readFile(path).mid(54).toHex(), "000000ffffff0000");
}

// A bitmap keeps the resolution of the file it was read from, in pixels per
// metre; a file that gives none (0) is saved with none.
TEST_F(SaveTest, BitmapKeepsItsResolution) {
  struct Case {
    const char* name;
    std::uint32_t x, y;  // biXPelsPerMeter, biYPelsPerMeter
  };
  for (const Case c : {Case{"dpi300", 11811, 11811}, Case{"uneven", 3780, 7559}, Case{"none", 0, 0}}) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = bitmapFile(3, 2, pattern);
    put32(bytes, 14 + 24, c.x);
    put32(bytes, 14 + 28, c.y);
    TPicture picture;
    picture.LoadFromFile(writeFile(dir, QString("%1.bmp").arg(c.name), bytes));
    EXPECT_EQ(picture.Resolution().has_value(), c.x != 0);
    const QString copy = dir.filePath(QString("%1-copy.bmp").arg(c.name));
    ASSERT_EQ(saveFailure(picture, copy), "");
    const QByteArray written = readFile(copy);
    EXPECT_EQ(written.mid(14 + 24, 8), bytes.mid(14 + 24, 8));
  }
}

TEST_F(SaveTest, IconIsWrittenAsTheBytesItWasLoadedFrom) {
  const QByteArray original = iconFile();
  TPicture picture;
  picture.LoadFromFile(writeFile(dir, "in.ico", original));
  const TPicture copy = picture;
  ASSERT_EQ(saveFailure(copy, dir.filePath("out.ico")), "");
  EXPECT_EQ(readFile(dir.filePath("out.ico")), original);
}

TEST_F(SaveTest, EmptyPictureWritesNothing) {
  ASSERT_EQ(saveFailure(TPicture(), dir.filePath("nothing.bmp")), "");
  EXPECT_TRUE(filesIn(dir).isEmpty());
}

TEST_F(SaveTest, ReplacesAnEarlierFile) {
  const QString path = writeFile(dir, "old.bmp", "earlier content");
  ASSERT_EQ(saveFailure(patternPicture(3, 3), path), "");
  EXPECT_EQ(readFile(path), savedBytes(patternPicture(3, 3)));
}

TEST_F(SaveTest, ReplacedFileKeepsItsModeAndOwner) {
  const QString path = writeFile(dir, "kept.bmp", "earlier content");
  const std::string name = path.toStdString();
  ASSERT_EQ(chmod(name.c_str(), 0640), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(name.c_str(), 4321, 4322), 0);
  }
  struct stat before {};
  ASSERT_EQ(stat(name.c_str(), &before), 0);
  ASSERT_EQ(saveFailure(patternPicture(3, 3), path), "");
  struct stat after {};
  ASSERT_EQ(stat(name.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "written beside and renamed into place";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(readFile(path), savedBytes(patternPicture(3, 3)));
  EXPECT_EQ(filesIn(dir), QStringList{"kept.bmp"});
}

TEST_F(SaveTest, MissingFolderCannotBeCreated) {
  const QString path = dir.filePath("no/such/folder/out.bmp");
  EXPECT_EQ(saveFailure(patternPicture(2, 2), path),
            "EFCreateError: Cannot create file \"" + path.toStdString() + "\". No such file or directory");
  EXPECT_TRUE(filesIn(dir).isEmpty());
}

// Sets or clears the file system's immutable flag of a file or folder; false
// where it cannot be set (not root, or a file system without it).
bool setImmutable(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return done;
}

// A folder nobody may add files to: by its mode, or, for a user whom modes do
// not stop, by the file system's immutable flag.
class LockedFolder {
 public:
  explicit LockedFolder(const QString& path) : path_(path.toStdString()) {
    chmod(path_.c_str(), 0555);
    if (refusal() == 0) immutable_ = setImmutable(path_, true);
  }
  ~LockedFolder() {
    if (immutable_) setImmutable(path_, false);
    chmod(path_.c_str(), 0755);
  }
  // The system's error for a new file in the folder; 0 if it takes one.
  int refusal() const {
    const std::string probe = path_ + "/probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return errno;
    close(fd);
    unlink(probe.c_str());
    return 0;
  }

 private:
  std::string path_;
  bool immutable_ = false;
};

std::string cannotCreate(const QString& path, int error) {
  return "EFCreateError: Cannot create file \"" + path.toStdString() + "\". " + std::strerror(error);
}

TEST_F(SaveTest, LockedFolderHasItsFileWrittenInPlace) {
  const QString path = writeFile(dir, "kept.bmp", "earlier content");
  LockedFolder locked(dir.path());
  if (locked.refusal() == 0) GTEST_SKIP() << "this file system lets the folder be written";
  EXPECT_EQ(saveFailure(patternPicture(2, 2), path), "");
  EXPECT_EQ(readFile(path), savedBytes(patternPicture(2, 2)));
  EXPECT_EQ(filesIn(dir), QStringList{"kept.bmp"});
}

TEST_F(SaveTest, LockedFolderRefusesANewFileWithTheSystemsReason) {
  LockedFolder locked(dir.path());
  const int refusal = locked.refusal();
  if (refusal == 0) GTEST_SKIP() << "this file system lets the folder be written";
  const QString path = dir.filePath("new.bmp");
  EXPECT_EQ(saveFailure(patternPicture(2, 2), path), cannotCreate(path, refusal));
  EXPECT_TRUE(filesIn(dir).isEmpty());
}

TEST_F(SaveTest, ReadOnlyFileIsRefusedWithTheSystemsReasonAndKept) {
  const QString path = writeFile(dir, "kept.bmp", "earlier content");
  const std::string name = path.toStdString();
  // Root may write a file whatever its mode, but not an immutable one.
  const bool immutable = setImmutable(name, true);
  if (!immutable) chmod(name.c_str(), 0444);
  const int probe = open(name.c_str(), O_WRONLY);
  const int refusal = probe < 0 ? errno : 0;
  if (probe >= 0) close(probe);
  const std::string failure = saveFailure(patternPicture(2, 2), path);
  if (immutable) setImmutable(name, false);
  if (refusal == 0) GTEST_SKIP() << "the file could not be made read-only";
  EXPECT_EQ(failure, cannotCreate(path, refusal));
  EXPECT_EQ(readFile(path), "earlier content");
  EXPECT_EQ(filesIn(dir), QStringList{"kept.bmp"});
}

TEST_F(SaveTest, FileWithOtherNamesIsWrittenInPlaceForAllOfThem) {
  const struct {
    const char* what;
    int (*makeName)(const char* file, const char* name);
  } links[] = {{"hard link", link}, {"symbolic link", symlink}};
  for (const auto& l : links) {
    SCOPED_TRACE(l.what);
    QTemporaryDir folder;
    const QString file = writeFile(folder, "file.bmp", "earlier content");
    const QString other = folder.filePath("other.bmp");
    ASSERT_EQ(l.makeName(file.toStdString().c_str(), other.toStdString().c_str()), 0);
    ASSERT_EQ(saveFailure(patternPicture(3, 2), other), "");
    EXPECT_EQ(readFile(file), savedBytes(patternPicture(3, 2)));
    EXPECT_EQ(readFile(other), readFile(file));
    EXPECT_EQ(QFileInfo(other).isSymLink(), l.makeName == symlink);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"file.bmp", "other.bmp"}));
  }
}

// Saves in a child process whose files may grow to `limit` bytes only, as on
// a full disk; returns the child's failure text.
std::string saveWithFileSizeLimit(const TPicture& picture, const QString& path, rlim_t limit) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    const rlimit fileSize{limit, limit};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    const std::string failure = saveFailure(picture, path);
    (void)!write(channel[1], failure.data(), failure.size());
    _exit(0);
  }
  close(channel[1]);
  std::string failure;
  char buffer[256];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) failure.append(buffer, n);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child ended abnormally";
  return failure;
}

TEST_F(SaveTest, DiskFullDuringTheWriteKeepsTheEarlierFileAndLeavesNothingBehind) {
  const QString path = writeFile(dir, "kept.bmp", "earlier content");
  const TPicture large = patternPicture(300, 200);  // 180 000 bytes of pixels
  for (const rlim_t limit : {rlim_t{0}, rlim_t{30}, rlim_t{100000}}) {
    EXPECT_EQ(saveWithFileSizeLimit(large, path, limit), "EWriteError: Stream write error") << "limit " << limit;
    EXPECT_EQ(readFile(path), "earlier content") << "limit " << limit;
    EXPECT_EQ(filesIn(dir), QStringList{"kept.bmp"}) << "limit " << limit;
  }
  // The same write within the limit succeeds.
  EXPECT_EQ(saveWithFileSizeLimit(large, path, 1 << 20), "");
  TPicture loaded;
  loaded.LoadFromFile(path);
  EXPECT_EQ(loaded.Bitmap(), large.Bitmap());
}

TEST_F(SaveTest, DiskFullDuringAWriteInPlaceKeepsWhatWasWritten) {
  const QString path = writeFile(dir, "linked.bmp", "earlier content");
  ASSERT_EQ(link(path.toStdString().c_str(), dir.filePath("other.bmp").toStdString().c_str()), 0);
  const TPicture large = patternPicture(300, 200);
  EXPECT_EQ(saveWithFileSizeLimit(large, path, 30), "EWriteError: Stream write error");
  EXPECT_EQ(readFile(path), savedBytes(large).left(30));
  EXPECT_EQ(filesIn(dir), (QStringList{"linked.bmp", "other.bmp"}));
}

TEST(FileExtension, FollowsThePicturesKind) {
  EXPECT_EQ(TPicture().FileExtension(), ".bmp");
  EXPECT_EQ(patternPicture(1, 1).FileExtension(), ".bmp");
}

}  // namespace
