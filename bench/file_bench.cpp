// Opening and saving an 8192 x 8192 24-bit BMP (192 MiB), each against the
// plain system calls that move the same bytes: read() of the file once it is
// in the page cache into a buffer already held, and write() + fsync() of the
// file's bytes into a new file beside it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "bench/speed_ratios.h"
#include "platform/picture.h"

namespace {

constexpr int side = 8192;

[[noreturn]] void giveUp(const char* what) {
  std::perror(what);
  std::exit(1);
}

// A scan-like picture: a gradient with some grain, so that no row is like the next.
platform::TPicture scan() {
  QImage image(side, side, QImage::Format_RGBX8888);
  for (int y = 0; y < side; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < side; ++x) {
      const std::uint32_t grain = (static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u) >> 27;
      const std::uint32_t grey = (x + y) * 200u / (2u * side) + grain;
      row[x] = grey | (grey + 7) << 8 | (grey + 13) << 16 | 0xFF000000u;
    }
  }
  platform::TPicture picture;
  picture.SetBitmap(std::move(image));
  return picture;
}

void readWhole(const QByteArray& path, std::vector<char>& into) {
  const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) giveUp("open");
  std::size_t done = 0;
  for (ssize_t n; done < into.size() && (n = read(fd, into.data() + done, into.size() - done)) > 0;) done += n;
  close(fd);
  if (done != into.size()) giveUp("read");
}

void writeDurably(const QByteArray& path, const std::vector<char>& bytes) {
  const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) giveUp("open");
  std::size_t done = 0;
  for (ssize_t n; done < bytes.size() && (n = write(fd, bytes.data() + done, bytes.size() - done)) > 0;) done += n;
  if (done != bytes.size() || fsync(fd) != 0) giveUp("write");
  close(fd);
}

}  // namespace

std::vector<SpeedRatio> measureOpenAndSave() {
  QTemporaryDir dir;
  if (!dir.isValid()) giveUp("temporary folder");
  const QString source = dir.filePath("scan.bmp");
  scan().SaveToFile(source);
  const QByteArray sourcePath = QFile::encodeName(source);
  std::vector<char> bytes(static_cast<std::size_t>(QFile(source).size()));
  readWhole(sourcePath, bytes);  // now in the page cache, and the buffer's pages are held

  platform::TPicture opened;
  const Fastest open = timeInTurn("read", [&] { readWhole(sourcePath, bytes); }, "open",
                                  [&] {
                                    opened = platform::TPicture();  // its memory is given back first
                                    opened.LoadFromFile(source);
                                  });
  if (!std::isnan(open.subject) && (opened.Width() != side || opened.Height() != side)) giveUp("the scan did not open");

  const QByteArray floorPath = QFile::encodeName(dir.filePath("floor.bmp"));
  const QString saved = dir.filePath("saved.bmp");
  if (opened.Empty()) opened.LoadFromFile(source);
  const Fastest save =
      timeInTurn("write + fsync", [&] { writeDurably(floorPath, bytes); }, "save", [&] { opened.SaveToFile(saved); });
  return {{"open/read", open.subject / open.floor, 2.0}, {"save/write", save.subject / save.floor, 2.0}};
}
