#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/scan_reader.h"

// libtiff over a ByteSource or a growing buffer, with its messages kept per file
// instead of printed.
namespace codecs::tiff_io {

// Where a file's bytes come from or go to, and the first error and warning
// libtiff gave.
struct Channel {
  ByteSource* input = nullptr;                   // reading
  std::vector<unsigned char>* output = nullptr;  // writing
  std::uint64_t offset = 0;
  std::string firstError;
  std::string firstWarning;
};

using Handle = std::unique_ptr<TIFF, void (*)(TIFF*)>;

// Nothing when libtiff refuses the file; channel.firstError then says why.
// The channel outlives the handle.
Handle openForReading(Channel& channel, std::int64_t maxAllocation);
Handle openForWriting(Channel& channel);

}  // namespace codecs::tiff_io
