#pragma once

#include <cstdint>
#include <vector>

namespace codecs {

// Bytes that a reader takes by their offset: an open file, or bytes in memory.
// Readers ask for headers and blocks through it, never for one byte at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::int64_t size() const = 0;
  // Reads exactly `size` bytes at `offset` into `into`; throws EReadError when
  // the source ends sooner.
  virtual void readAt(std::int64_t offset, void* into, std::int64_t size) = 0;
  // Whether readAt may be called from several threads at once.
  virtual bool readsConcurrently() const { return false; }

  std::vector<char> bytesAt(std::int64_t offset, std::int64_t size) {
    std::vector<char> bytes(static_cast<std::size_t>(size));
    readAt(offset, bytes.data(), size);
    return bytes;
  }
};

}  // namespace codecs
