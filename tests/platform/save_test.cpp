#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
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
  picture.setBitmap(image);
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

QStringList filesIn(const QTemporaryDir& dir) {
  return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QTemporaryDir dir;
};

TEST_F(SaveTest, BitmapReadsBackPixelForPixel) {
  // Widths 1 to 4 cover every amount of row padding.
  for (int width = 1; width <= 4; ++width) {
    const TPicture picture = patternPicture(width, 3);
    const QString path = dir.filePath(QString("round%1.bmp").arg(width));
    ASSERT_EQ(saveFailure(picture, path), "") << width;
    TPicture loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.bitmap(), picture.bitmap()) << "width " << width;
  }
}

TEST_F(SaveTest, BlackAndWhiteSaveAsExactGreys) {
  TPicture picture;
  QImage image(2, 1, QImage::Format_RGBX8888);
  image.setPixel(0, 0, qRgb(0, 0, 0));
  image.setPixel(1, 0, qRgb(255, 255, 255));
  picture.setBitmap(image);
  const QString path = dir.filePath("bw.bmp");
  ASSERT_EQ(saveFailure(picture, path), "");
  // 24 bits a pixel, the row padded to 8 bytes.
  EXPECT_EQ(readFile(path).mid(54).toHex(), "000000ffffff0000");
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
  EXPECT_EQ(readFile(path), [&] {
    const QString fresh = dir.filePath("fresh.bmp");
    patternPicture(3, 3).SaveToFile(fresh);
    return readFile(fresh);
  }());
}

TEST_F(SaveTest, MissingFolderCannotBeCreated) {
  const QString path = dir.filePath("no/such/folder/out.bmp");
  EXPECT_EQ(saveFailure(patternPicture(2, 2), path),
            "EFCreateError: Cannot create file \"" + path.toStdString() + "\". No such file or directory");
  EXPECT_TRUE(filesIn(dir).isEmpty());
}

// A folder nobody may add files to: by its mode, or, for a user whom modes do
// not stop, by the file system's immutable flag.
class LockedFolder {
 public:
  explicit LockedFolder(const QString& path) : path_(path.toStdString()) {
    chmod(path_.c_str(), 0555);
    if (!writable()) return;
    const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      int flags = 0;
      if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        immutable_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
      }
      close(fd);
    }
  }
  ~LockedFolder() {
    if (immutable_) {
      const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
      int flags = 0;
      if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) close(fd);
    }
    chmod(path_.c_str(), 0755);
  }
  bool writable() const {
    const std::string probe = path_ + "/probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
  }

 private:
  std::string path_;
  bool immutable_ = false;
};

TEST_F(SaveTest, LockedFolderKeepsTheEarlierFileAndGetsNoTemporaryFile) {
  const QString path = writeFile(dir, "kept.bmp", "earlier content");
  LockedFolder locked(dir.path());
  if (locked.writable()) GTEST_SKIP() << "this file system lets the folder be written";
  const std::string failure = saveFailure(patternPicture(2, 2), path);
  const std::string prefix = "EFCreateError: Cannot create file \"" + path.toStdString() + "\". ";
  EXPECT_EQ(failure.substr(0, prefix.size()), prefix);
  EXPECT_GT(failure.size(), prefix.size()) << "the system's reason follows";
  EXPECT_EQ(readFile(path), "earlier content");
  EXPECT_EQ(filesIn(dir), QStringList{"kept.bmp"});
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
  EXPECT_EQ(loaded.bitmap(), large.bitmap());
}

TEST(FileExtension, FollowsThePicturesKind) {
  EXPECT_EQ(TPicture().fileExtension(), ".bmp");
  EXPECT_EQ(patternPicture(1, 1).fileExtension(), ".bmp");
}

}  // namespace
