#pragma once

// The fields of the BMP and ICO headers, each named once by its byte offset
// from the start of its header and spelt as the formats' own descriptions
// spell them; `length` is the header's size. All fields are little-endian,
// read and written through little_endian.h.
namespace codecs::raster_headers {

// BITMAPFILEHEADER: starts a BMP file.
struct FileHeader {
  static constexpr int bfType = 0;  // "BM"
  static constexpr int bfSize = 2;
  static constexpr int bfReserved1 = 6;
  static constexpr int bfReserved2 = 8;
  static constexpr int bfOffBits = 10;  // where the pixels begin, from the file's start
  static constexpr int length = 14;
};

// BITMAPCOREHEADER: the 12-byte info header of the oldest BMP files.
struct CoreHeader {
  static constexpr int bcSize = 0;
  static constexpr int bcWidth = 4;  // 16-bit fields from here on
  static constexpr int bcHeight = 6;
  static constexpr int bcPlanes = 8;
  static constexpr int bcBitCount = 10;
  static constexpr int length = 12;
};

// BITMAPINFOHEADER. BITMAPV4HEADER and BITMAPV5HEADER begin with the same
// fields (the bit masks follow at 40), so only these are read from them.
// In a 40-byte header with BI_BITFIELDS the three masks follow the header.
struct InfoHeader {
  static constexpr int biSize = 0;
  static constexpr int biWidth = 4;
  static constexpr int biHeight = 8;  // negative for top-down rows; twice the image's in an icon
  static constexpr int biPlanes = 12;
  static constexpr int biBitCount = 14;
  static constexpr int biCompression = 16;
  static constexpr int biSizeImage = 20;
  static constexpr int biXPelsPerMeter = 24;
  static constexpr int biYPelsPerMeter = 28;
  static constexpr int biClrUsed = 32;
  static constexpr int biClrImportant = 36;
  static constexpr int length = 40;
  static constexpr int v4Length = 108;
  static constexpr int v5Length = 124;
};

// The colour bit masks, in BITMAPV2INFOHEADER and on, or right after a
// 40-byte header with BI_BITFIELDS.
struct InfoMasks {
  static constexpr int bV4RedMask = 40;
  static constexpr int bV4GreenMask = 44;
  static constexpr int bV4BlueMask = 48;
  static constexpr int end = 52;
};

// The values of biCompression that are read.
enum Compression : unsigned { biRgb = 0, biRle8 = 1, biRle4 = 2, biBitFields = 3 };

// The three bit masks after a 40-byte header with BI_BITFIELDS.
inline constexpr int bitFieldMasksLength = 12;

// ICONDIR: starts an ICO file; `idCount` ICONDIRENTRY records follow it.
struct IconDir {
  static constexpr int idReserved = 0;
  static constexpr int idType = 2;  // 1 for icons, 2 for cursors
  static constexpr int idCount = 4;
  static constexpr int length = 6;
};

// ICONDIRENTRY: one image of an icon. The image at dwImageOffset is either a
// PNG file or a BITMAPINFOHEADER followed by its colour table, the colour
// rows and the transparency (AND) mask rows, one bit a pixel.
struct IconDirEntry {
  static constexpr int bWidth = 0;
  static constexpr int bHeight = 1;
  static constexpr int bColorCount = 2;
  static constexpr int bReserved = 3;
  static constexpr int wPlanes = 4;
  static constexpr int wBitCount = 6;
  static constexpr int dwBytesInRes = 8;
  static constexpr int dwImageOffset = 12;
  static constexpr int length = 16;
};

// The start of a PNG file: its signature, then the IHDR chunk.
struct PngStart {
  static constexpr int signature = 0;  // 8 bytes
  static constexpr int ihdrLength = 8;
  static constexpr int ihdrType = 12;
  static constexpr int width = 16;  // big-endian, unlike every other field here
  static constexpr int height = 20;
  static constexpr int length = 24;
};

// The bytes of one row of pixels in a BMP file: padded to a multiple of 4.
constexpr long long paddedRowBytes(long long width, long long bitCount) { return (width * bitCount + 31) / 32 * 4; }

}  // namespace codecs::raster_headers
