#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

namespace codecs {

// What tells one file from another, and a file from itself once changed:
// equal only for the same file unchanged since.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNanoseconds = 0;
  std::int64_t changedNanoseconds = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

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
  // The file the bytes are, where they are one: a reader may then keep what
  // it found in them for the next time the same file is read.
  virtual std::optional<FileIdentity> identity() const { return std::nullopt; }

  std::vector<char> bytesAt(std::int64_t offset, std::int64_t size) {
    std::vector<char> bytes(static_cast<std::size_t>(size));
    readAt(offset, bytes.data(), size);
    return bytes;
  }
};

}  // namespace codecs
