// Opening and saving an 8192 x 8192 24-bit BMP (192 MiB), each against the
// plain system calls that move the same bytes: pread() of the file once it is
// in the page cache into a buffer already held, in as many parts at once on
// the band threads as the open decodes with, and write() + fsync() of the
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
#include <string>

#include "bench/speed_ratios.h"
#include "foundation/row_bands.h"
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

// The file read in `parts` nearly equal parts, one per band thread.
void readInParts(const QByteArray& path, std::vector<char>& into, int parts) {
  const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) giveUp("open");
  std::vector<char> failed(static_cast<std::size_t>(parts), 0);
  foundation::forEachBand(parts, [&](int part) {
    const std::size_t first = into.size() * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts);
    const std::size_t end = into.size() * static_cast<std::size_t>(part + 1) / static_cast<std::size_t>(parts);
    std::size_t done = first;
    for (ssize_t n; done < end && (n = pread(fd, into.data() + done, end - done, static_cast<off_t>(done))) > 0;) {
      done += static_cast<std::size_t>(n);
    }
    failed[static_cast<std::size_t>(part)] = done != end;
  });
  close(fd);
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) giveUp("read");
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
  readInParts(sourcePath, bytes, 1);  // now in the page cache, and the buffer's pages are held

  platform::TPicture opened;
  // As many threads as the open decodes the picture with.
  const int threads = foundation::bandCount(std::int64_t{side} * side, side);
  const Fastest open = timeInTurn("parallel read (" + std::to_string(threads) + " threads)",
                                  [&] { readInParts(sourcePath, bytes, threads); }, "open",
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
  return {{"open/parallel read", open.subject / open.floor, 1.3}, {"save/write + sync", save.subject / save.floor, 1.3}};
}
