#pragma once

#include <cstddef>

// The fields of the EMF and WMF headers and records, each named once by its
// byte offset from the start of its header or record and spelt as the
// formats' own descriptions spell them; `length` is the size. All fields are
// little-endian, read through little_endian.h.
namespace platform::metafile::headers {

// EMR_HEADER, the first record of an EMF file (ENHMETAHEADER).
struct EmfHeader {
  static constexpr std::size_t iType = 0;
  static constexpr std::size_t nSize = 4;
  static constexpr std::size_t rclBoundsLeft = 8;  // rclBounds: inclusive, in device pixels
  static constexpr std::size_t rclBoundsTop = 12;
  static constexpr std::size_t rclBoundsRight = 16;
  static constexpr std::size_t rclBoundsBottom = 20;
  static constexpr std::size_t rclFrame = 24;
  static constexpr std::size_t dSignature = 40;
  static constexpr std::size_t nVersion = 44;
  static constexpr std::size_t nBytes = 48;
  static constexpr std::size_t nRecords = 52;
  static constexpr std::size_t nHandles = 56;
  static constexpr std::size_t sReserved = 58;
  static constexpr std::size_t nDescription = 60;  // UTF-16 characters
  static constexpr std::size_t offDescription = 64;
  static constexpr std::size_t nPalEntries = 68;
  static constexpr std::size_t szlDevice = 72;
  static constexpr std::size_t szlMillimeters = 80;
  static constexpr std::size_t length = 88;
  // The first extension, in headers of at least extension1Length bytes.
  static constexpr std::size_t cbPixelFormat = 88;
  static constexpr std::size_t offPixelFormat = 92;
  static constexpr std::size_t bOpenGL = 96;
  static constexpr std::size_t extension1Length = 100;
};

// The start of every EMF record.
struct EmfRecord {
  static constexpr std::size_t iType = 0;
  static constexpr std::size_t nSize = 4;
  static constexpr std::size_t length = 8;
};

// The placeable header that may come before a WMF file's own header.
struct PlaceableHeader {
  static constexpr std::size_t Key = 0;
  static constexpr std::size_t HWmf = 4;
  static constexpr std::size_t BoundingBoxLeft = 6;  // logical units, 16-bit signed
  static constexpr std::size_t BoundingBoxTop = 8;
  static constexpr std::size_t BoundingBoxRight = 10;
  static constexpr std::size_t BoundingBoxBottom = 12;
  static constexpr std::size_t Inch = 14;  // logical units per inch
  static constexpr std::size_t Reserved = 16;
  static constexpr std::size_t Checksum = 20;
  static constexpr std::size_t length = 22;
};

// META_HEADER, the WMF file's own header (METAHEADER).
struct WmfHeader {
  static constexpr std::size_t mtType = 0;
  static constexpr std::size_t mtHeaderSize = 2;  // in 16-bit words
  static constexpr std::size_t mtVersion = 4;
  static constexpr std::size_t mtSize = 6;  // the whole file, in 16-bit words
  static constexpr std::size_t mtNoObjects = 10;
  static constexpr std::size_t mtMaxRecord = 12;  // the largest record, in 16-bit words
  static constexpr std::size_t mtNoParameters = 16;
  static constexpr std::size_t length = 18;
};

// A WMF record (METARECORD); META_SETWINDOWORG and META_SETWINDOWEXT hold
// their two parameters in reverse order, y before x.
struct WmfRecord {
  static constexpr std::size_t rdSize = 0;  // in 16-bit words
  static constexpr std::size_t rdFunction = 4;
  static constexpr std::size_t rdParm = 6;
  static constexpr std::size_t length = 6;
};
struct WindowRecord {
  static constexpr std::size_t y = WmfRecord::rdParm;
  static constexpr std::size_t x = WmfRecord::rdParm + 2;
  static constexpr std::size_t length = WmfRecord::rdParm + 4;
};

}  // namespace platform::metafile::headers
