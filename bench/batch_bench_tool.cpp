// Helpers of bench/batch_bench:
//   batch_bench_tool scans FOLDER COUNT SIZE   writes COUNT synthetic 24-bit scans of SIZE x SIZE
//   batch_bench_tool steps PICTURE OUTPUT      times reading, analysis and writing of one picture
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "batch/batch_form.h"
#include "codecs/bmp_writer.h"
#include "codecs/raster_headers.h"

namespace {

using Clock = std::chrono::steady_clock;

// A page under light that fades towards one corner, with dark strokes, so that
// the analysis finds weak cells; each scan shifted by its number.
bool writeScan(const QString& fileName, int size, int number) {
  // A BMP row is padded to a multiple of four bytes: at size 5, 15 bytes of pixels take 16. The
  // pixel loop fills only the first 3 * size bytes, so the padding keeps the zeros the row buffer
  // starts with.
  const auto rowBytes = static_cast<int>(codecs::raster_headers::paddedRowBytes(size, 24));
  const std::vector<char> headers = codecs::bitmapHeaders(size, size);
  const auto headersSize = static_cast<qint64>(headers.size());
  QFile out(fileName);
  if (!out.open(QIODevice::WriteOnly) || out.write(headers.data(), headersSize) != headersSize) return false;
  std::vector<char> row(static_cast<std::size_t>(rowBytes), 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Runs from 90 at the first pixel to at most 239, since x + y stays below 2 * size; the
      // grain of 0 to 15 added below then still fits a byte.
      const int light = 90 + 150 * (x + y) / (2 * size);
      // Strokes are 6 pixels wide and repeat every 120; of every 72 rows the first 24 have none.
      // Scan 0 has them at x = 0 to 5 and 120 to 125, scan 1 seven pixels further left, at 113 to
      // 118.
      const bool stroke = ((x + number * 7) / 3 % 40 < 2) && ((y / 24) % 3 != 0);
      const int red = stroke ? light / 4 : std::min(255, light + ((x * 13 ^ y * 7) & 15));
      char* pixel = row.data() + 3 * x;  // blue, green, red
      pixel[0] = static_cast<char>(red * 9 / 10);
      pixel[1] = static_cast<char>(red);
      pixel[2] = static_cast<char>(red);
    }
    if (out.write(row.data(), rowBytes) != rowBytes) return false;
  }
  // QFile buffers writes, so a full disk may show only here.
  return out.flush();
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Restarts one clock between the stages and prints after the last, so that no stage's time
// includes another's or the printing.
int steps(const QString& picture, const QString& output) {
  settings::Settings s;
  s.level1 = "128";
  batch::BatchForm form;
  auto start = Clock::now();
  batch::BatchInput input(QFile::encodeName(picture));
  form.open(input);
  const double read = secondsSince(start);
  start = Clock::now();
  settings::applyFields(form, s);
  settings::applyAnalysis(form, s, settings::GridUse::Fixed);
  const double analysis = secondsSince(start);
  start = Clock::now();
  form.save(QFile::encodeName(output), platform::Existing::Replace);
  const double write = secondsSince(start);
  std::printf("one picture alone: read %.3f s, analysis %.3f s, write %.3f s\n", read, analysis, write);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "scans") == 0) {
    const QString folder = QString::fromLocal8Bit(argv[2]);
    // atoi gives 0 for text that is not a number; a COUNT of 0 makes the folder and writes no
    // scans.
    const int count = std::atoi(argv[3]);
    const int size = std::atoi(argv[4]);
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
      // Numbers have at least two digits: scan00.bmp, scan07.bmp, scan100.bmp. The first scan that
      // fails ends the run with status 1, leaving the earlier ones in place.
      if (!writeScan(QStringLiteral("%1/scan%2.bmp").arg(folder).arg(i, 2, 10, QLatin1Char('0')), size, i)) return 1;
    }
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "steps") == 0)
    return steps(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  std::fprintf(stderr, "usage: batch_bench_tool scans FOLDER COUNT SIZE | steps PICTURE OUTPUT\n");
  return 2;
}
