/*
 * Serves reads by copying from the caller's buffer after a bounds check; it holds just a pointer
 * and a length.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/byte_source.h"
#include "codecs/errors.h"
#include "codecs/messages.h"

namespace codecs {

// Bytes in memory as a ByteSource; the memory outlives it.
class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  explicit MemorySource(const std::vector<unsigned char>& bytes) : MemorySource(bytes.data(), bytes.size()) {}
  std::int64_t size() const override { return static_cast<std::int64_t>(size_); }
  bool readsConcurrently() const override { return true; }
  void readAt(std::int64_t offset, void* into, std::int64_t size) override {
    // Subtracting, rather than adding offset and size, cannot overflow: of 10 bytes, offset 8
    // allows size 2 and refuses 3.
    if (offset < 0 || size < 0 || offset > this->size() || size > this->size() - offset)
      throw EReadError(messages::streamReadError);
    // An empty source may hold a null pointer, which memcpy must not get.
    if (size > 0) std::memcpy(into, data_ + offset, static_cast<std::size_t>(size));
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
};

}  // namespace codecs
