/*
 * Builds EMF and WMF files in memory as little-endian bytes. Each writer gathers records through
 * chained calls and keeps the running totals its header must state, and bytes() then puts the
 * headers and the end record around them. bytes() must therefore come after the last record wanted
 * in the file, though it changes nothing and can be called again. Bounds and frames are written as
 * given, without checks, which lets the tests ask for impossible sizes.
 */
#pragma once

// Writes small EMF and WMF files record by record, for the tests.
#include <QByteArray>
#include <cstdint>
#include <algorithm>
#include <initializer_list>

namespace metafile_test {

class Bytes {
 public:
  // Keeps the low 16 bits of `v` and drops the rest.
  Bytes& u16(std::uint32_t v) {
    data_.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF));
    return *this;
  }
  // The low word goes first, so 0x464D4520 is stored as the bytes 20 45 4D 46, which read " EMF".
  Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  Bytes& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
  Bytes& raw(const QByteArray& b) {
    data_.append(b);
    return *this;
  }
  // Refers to the buffer inside this object, so it must not outlive it.
  const QByteArray& data() const { return data_; }
  qsizetype size() const { return data_.size(); }

 private:
  QByteArray data_;
};

// EMF: the header record, then the records added, then EMR_EOF.
struct EmfBounds {
  std::int32_t left = 0, top = 0, right = 39, bottom = 29;  // inclusive
};

class EmfWriter {
 public:
  explicit EmfWriter(EmfBounds bounds = {}) : bounds_(bounds) {}

  // The stored size includes the 8 bytes of type and size: a 4-byte payload gives 12. EMF records
  // are multiples of 4 bytes, so the payload must be one too.
  EmfWriter& record(std::uint32_t type, const Bytes& payload) {
    records_.u32(type).u32(static_cast<std::uint32_t>(8 + payload.size())).raw(payload.data());
    ++count_;
    return *this;
  }
  // Black stock brush, then a rectangle.
  EmfWriter& blackRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    // The brush has to be selected before the rectangle, which is filled with the current brush.
    // The high bit marks a stock object, so no handle is created and the header's handle count can
    // stay 1.
    record(37, Bytes().u32(0x80000004));
    return record(43, Bytes().i32(l).i32(t).i32(r).i32(b));
  }

  QByteArray bytes() const {
    Bytes body;
    // The end record is 20 bytes with no palette entries, and its last field repeats its size.
    body.raw(records_.data()).u32(14).u32(20).u32(0).u32(16).u32(20);  // EMR_EOF
    // The body is built first because the header states the size of the whole file.
    const auto total = static_cast<std::uint32_t>(88 + body.size());
    Bytes header;
    header.u32(1).u32(88)
        .i32(bounds_.left).i32(bounds_.top).i32(bounds_.right).i32(bounds_.bottom)
        .i32(0).i32(0).i32(1000).i32(750)       // rclFrame, 0.01 mm
        .u32(0x464D4520).u32(0x10000)           // " EMF", version
        .u32(total).u32(count_ + 2)
        .u16(1).u16(0)                          // handles, reserved
        .u32(0).u32(0).u32(0)                   // description, palette
        .i32(1024).i32(768).i32(270).i32(203);  // reference device
    return header.data() + body.data();
  }

 private:
  EmfBounds bounds_;
  Bytes records_;
  // Counts the added records only; the header record and EMR_EOF are the 2 added in bytes().
  std::uint32_t count_ = 0;
};

// WMF: optional placeable header, the standard header, the records, META_EOF.
struct WmfFrame {
  std::int16_t left = 0, top = 0, right = 40, bottom = 30;  // the placeable header's bounds
  // At 96 units per inch one unit is one pixel at 96 dpi.
  std::uint16_t unitsPerInch = 96;
};

class WmfWriter {
 public:
  // The frame is used only when `placeable` is true.
  explicit WmfWriter(bool placeable = true, WmfFrame frame = {}) : placeable_(placeable), frame_(frame) {}

  // WMF sizes are in 16-bit words: two for the size, one for the function, then one per parameter,
  // so two parameters give 5.
  WmfWriter& record(std::uint16_t function, std::initializer_list<std::int16_t> params) {
    Bytes r;
    r.u32(static_cast<std::uint32_t>(3 + params.size())).u16(function);
    for (std::int16_t p : params) r.i16(p);
    return add(r);
  }
  // Takes a finished record that already carries its own size, and keeps the largest record seen
  // for the header.
  WmfWriter& add(const Bytes& rec) {
    records_.raw(rec.data());
    largest_ = std::max<std::uint32_t>(largest_, static_cast<std::uint32_t>(rec.size() / 2));
    return *this;
  }
  // WMF stores parameters in reverse order, so the height precedes the width, and blackRectangle's
  // bottom comes first.
  WmfWriter& window(std::int16_t w, std::int16_t h) {
    record(0x020B, {0, 0});
    return record(0x020C, {h, w});
  }
  WmfWriter& blackRectangle(std::int16_t l, std::int16_t t, std::int16_t r, std::int16_t b) {
    // The record is 7 words, 14 bytes. The new brush takes slot 0 of the object table, and the
    // next record selects it by that index.
    add(Bytes().u32(7).u16(0x02FC).u16(0).u32(0x000000).u16(0));  // solid black brush
    objects_ = 1;
    record(0x012D, {0});
    return record(0x041B, {b, r, t, l});
  }

  QByteArray bytes() const {
    Bytes body;
    body.raw(records_.data()).u32(3).u16(0);  // META_EOF
    // META_EOF is 3 words itself, so a file with no other records still states 3.
    const std::uint32_t largest = std::max<std::uint32_t>(largest_, 3);
    Bytes standard;
    // The size in words covers the standard header and the body but not the placeable header.
    standard.u16(1).u16(9).u16(0x0300).u32(static_cast<std::uint32_t>((18 + body.size()) / 2))
        .u16(objects_).u32(largest).u16(0);
    QByteArray out = standard.data() + body.data();
    if (!placeable_) return out;
    Bytes head;
    head.u32(0x9AC6CDD7).u16(0).i16(frame_.left).i16(frame_.top).i16(frame_.right).i16(frame_.bottom)
        .u16(frame_.unitsPerInch).u32(0);
    std::uint16_t checksum = 0;
    // The checksum is the XOR of the ten words before it. The casts to unsigned bytes stop values
    // such as 0xCD from being sign-extended where char is signed.
    for (int i = 0; i < 10; ++i)
      checksum ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(head.data()[2 * i]) |
                                             (static_cast<std::uint8_t>(head.data()[2 * i + 1]) << 8));
    head.u16(checksum);
    return head.data() + out;
  }

 private:
  bool placeable_;
  WmfFrame frame_;
  Bytes records_;
  std::uint32_t largest_ = 0;
  std::uint16_t objects_ = 0;
};

}  // namespace metafile_test
