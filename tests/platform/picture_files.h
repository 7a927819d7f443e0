#pragma once

// Small picture files made byte by byte, valid or broken on purpose.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>

namespace picture_files {

inline void put16(QByteArray& bytes, int at, std::uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}
inline void put32(QByteArray& bytes, int at, std::uint32_t value) {
  put16(bytes, at, value & 0xFFFF);
  put16(bytes, at + 2, value >> 16);
}

struct BitmapHeader {
  std::int32_t width = 4;
  std::int32_t height = 4;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  std::uint32_t pixelOffset = 54;  // right after the two headers
};

// BITMAPFILEHEADER and a 40-byte BITMAPINFOHEADER, nothing after them.
inline QByteArray bitmapHeaders(const BitmapHeader& h) {
  QByteArray bytes(54, '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(bytes, 10, h.pixelOffset);
  put32(bytes, 14, 40);
  put32(bytes, 18, static_cast<std::uint32_t>(h.width));
  put32(bytes, 22, static_cast<std::uint32_t>(h.height));
  put16(bytes, 26, 1);
  put16(bytes, 28, h.bitCount);
  put32(bytes, 30, h.compression);
  put32(bytes, 46, h.coloursUsed);
  return bytes;
}

inline int rowBytes(std::int64_t width, int bitCount) {
  return static_cast<int>((width * bitCount + 31) / 32 * 4);
}

// A complete 24-bit bitmap, rows bottom-up (top-down for a negative height);
// colour(x, y) gives 0x00BBGGRR.
inline QByteArray bitmapFile(int width, int height, const std::function<std::uint32_t(int, int)>& colour) {
  const int rows = height < 0 ? -height : height;
  QByteArray bytes = bitmapHeaders({.width = width, .height = height});
  const int stride = rowBytes(width, 24);
  for (int i = 0; i < rows; ++i) {
    const int y = height < 0 ? i : rows - 1 - i;
    QByteArray row(stride, '\0');
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = colour(x, y);
      row[3 * x] = static_cast<char>(c >> 16 & 0xFF);     // blue
      row[3 * x + 1] = static_cast<char>(c >> 8 & 0xFF);  // green
      row[3 * x + 2] = static_cast<char>(c & 0xFF);       // red
    }
    bytes += row;
  }
  put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
  return bytes;
}

// A bitmap of 24 or 32 bits a pixel behind an info header of any length
// (40, or 108 and 124 for the V4 and V5 headers), with the bit masks where
// the header's length puts them; pixelBytes(x, y) gives a pixel's bytes as
// the file stores them.
struct TrueColourBitmap {
  int width = 4;
  int height = 4;  // negative for top-down rows
  int infoLength = 40;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t masks[4] = {};  // red, green, blue, alpha
};

inline QByteArray trueColourFile(const TrueColourBitmap& b, const std::function<QByteArray(int, int)>& pixelBytes) {
  const bool masksAfterHeader = b.compression == 3 && b.infoLength == 40;
  const int headers = 14 + b.infoLength + (masksAfterHeader ? 12 : 0);
  QByteArray bytes(headers, '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(bytes, 10, static_cast<std::uint32_t>(headers));
  put32(bytes, 14, static_cast<std::uint32_t>(b.infoLength));
  put32(bytes, 18, static_cast<std::uint32_t>(b.width));
  put32(bytes, 22, static_cast<std::uint32_t>(b.height));
  put16(bytes, 26, 1);
  put16(bytes, 28, b.bitCount);
  put32(bytes, 30, b.compression);
  for (int i = 0; i < (masksAfterHeader ? 3 : b.infoLength >= 56 ? 4 : 0); ++i) put32(bytes, 54 + 4 * i, b.masks[i]);
  if (b.infoLength >= 108) put32(bytes, 14 + 56, 0x73524742);  // colour space "sRGB"
  const int rows = b.height < 0 ? -b.height : b.height;
  for (int i = 0; i < rows; ++i) {
    const int y = b.height < 0 ? i : rows - 1 - i;
    QByteArray row;
    for (int x = 0; x < b.width; ++x) row += pixelBytes(x, y);
    row.resize(rowBytes(b.width, b.bitCount), '\0');
    bytes += row;
  }
  put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
  return bytes;
}

inline std::uint32_t pattern(int x, int y) {
  return static_cast<std::uint32_t>((x * 37 + y * 11) & 0xFF) | static_cast<std::uint32_t>((x * 5) & 0xFF) << 8 |
         static_cast<std::uint32_t>((y * 91) & 0xFF) << 16;
}

// An icon file as Qt writes it: one 16 x 16 image.
inline QByteArray iconFile() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(QColor(10, 200, 30));
  image.setPixelColor(0, 0, QColor(255, 0, 0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "ico");
  writer.write(image);
  return bytes;
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return path;
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace picture_files
