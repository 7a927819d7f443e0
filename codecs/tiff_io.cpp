/*
 * Lets libtiff read from a ByteSource, or write into a growing byte vector, through client
 * callbacks. Both open functions go through open(), which gives libtiff the Channel's address
 * twice: as the handle the I/O callbacks get back, and as the user pointer of the message
 * handlers. The callbacks share the Channel's offset as the file position, so the Channel must
 * stay at one address until the handle is closed.
 */
#include "codecs/tiff_io.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

namespace codecs::tiff_io {
namespace {

Channel& channelOf(thandle_t handle) noexcept { return *static_cast<Channel*>(handle); }

tmsize_t readProc(thandle_t handle, void* into, tmsize_t length) noexcept {
  Channel& channel = channelOf(handle);
  if (channel.input != nullptr) {
    const std::int64_t got = readUpTo(*channel.input, channel.offset, into, static_cast<std::size_t>(length));
    if (got > 0) channel.offset += static_cast<std::uint64_t>(got);
    return got;
  }
  const std::vector<unsigned char>& bytes = *channel.output;
  if (channel.offset >= bytes.size()) return 0;
  // Cut to what is left: at offset 8 of 10 bytes, a request for 4 copies 2.
  const auto count = std::min<std::uint64_t>(static_cast<std::uint64_t>(length), bytes.size() - channel.offset);
  std::memcpy(into, bytes.data() + channel.offset, count);
  channel.offset += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t writeProc(thandle_t handle, void* from, tmsize_t length) noexcept {
  Channel& channel = channelOf(handle);
  if (channel.output == nullptr || length < 0) return -1;
  std::vector<unsigned char>& bytes = *channel.output;
  const auto end = channel.offset + static_cast<std::uint64_t>(length);
  // No exception may cross libtiff's frames: running out of memory is a
  // failed write, which libtiff reports as such.
  try {
    // Only a write past the end grows the buffer, with zeros in any gap: 4 bytes at offset 12 of
    // 10 make it 16 long, bytes 10 and 11 zero.
    if (end > bytes.size()) bytes.resize(end);
  } catch (const std::exception&) {
    return -1;
  }
  std::memcpy(bytes.data() + channel.offset, from, static_cast<std::size_t>(length));
  channel.offset = end;
  return length;
}

toff_t sizeProc(thandle_t handle) noexcept {
  const Channel& channel = channelOf(handle);
  return channel.input != nullptr ? static_cast<toff_t>(channel.input->size()) : channel.output->size();
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) noexcept {
  Channel& channel = channelOf(handle);
  const auto base = whence == SEEK_CUR ? channel.offset : whence == SEEK_END ? sizeProc(handle) : 0;
  // Unsigned arithmetic wraps, so a negative step still works: from 10, -4 gives 6. The position
  // may lie past the end of the output, where reads give 0 bytes and writes extend it.
  channel.offset = base + offset;
  return channel.offset;
}

// The Channel and its bytes belong to the caller, so closing releases nothing.
int closeProc(thandle_t) { return 0; }
// 0 means not mapped, which leaves libtiff to use readProc.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// Keeps libtiff's first message of a kind (an error or a warning) in the
// channel's field for it; libtiff then prints nothing.
template <std::string Channel::*first>
int keepFirst(TIFF*, void* user, const char*, const char* format, va_list arguments) noexcept {
  std::string& kept = static_cast<Channel*>(user)->*first;
  if (kept.empty()) {
    char text[512];
    // Longer messages are cut to 511 characters and the final null.
    std::vsnprintf(text, sizeof text, format, arguments);
    try {
      kept = text;
    } catch (const std::exception&) {
      // Left empty: the caller then gives its own reason.
    }
  }
  // Nonzero marks the message as handled, so libtiff doesn't pass it on to its global handler.
  return 1;
}

void closeTiff(TIFF* tiff) { TIFFClose(tiff); }

Handle open(Channel& channel, const char* mode, std::int64_t maxAllocation) {
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  if (!options) throw std::bad_alloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepFirst<&Channel::firstError>, &channel);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), keepFirst<&Channel::firstWarning>, &channel);
  if (maxAllocation > 0) TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maxAllocation);
  TIFF* tiff = TIFFClientOpenExt("scan", mode, &channel, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                 unmapProc, options.get());
  return Handle(tiff, closeTiff);
}

}  // namespace

// The "m" in the mode turns memory mapping off.
Handle openForReading(Channel& channel, std::int64_t maxAllocation) { return open(channel, "rm", maxAllocation); }

Handle openForWriting(Channel& channel) { return open(channel, "wm", 0); }

}  // namespace codecs::tiff_io
