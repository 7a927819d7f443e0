#pragma once

#include <cstddef>
#include <cstdint>

// Little-endian fields of the picture files' headers. Readers take a pointer
// to bytes the caller has checked are there; writers put into a byte array
// (QByteArray, std::vector<char>, ...) already large enough.
namespace codecs::little_endian {

inline std::uint16_t u16(const void* at) {
  const auto* p = static_cast<const unsigned char*>(at);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t u32(const void* at) {
  const auto* p = static_cast<const unsigned char*>(at);
  return static_cast<std::uint32_t>(u16(p)) | static_cast<std::uint32_t>(u16(p + 2)) << 16;
}
inline std::int16_t i16(const void* at) { return static_cast<std::int16_t>(u16(at)); }
inline std::int32_t i32(const void* at) { return static_cast<std::int32_t>(u32(at)); }

template <class Bytes>
void put16(Bytes& bytes, std::ptrdiff_t at, std::uint16_t value) {
  char* p = bytes.data() + at;
  p[0] = static_cast<char>(value & 0xFF);
  p[1] = static_cast<char>(value >> 8);
}
template <class Bytes>
void put32(Bytes& bytes, std::ptrdiff_t at, std::uint32_t value) {
  put16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
  put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace codecs::little_endian
