// The metafile worker: `morvask55-metafile WIDTH HEIGHT` reads an EMF or a
// WMF file on stdin, draws it at WIDTH x HEIGHT pixels on white and writes the
// picture on stdout as Format_RGB32 rows, WIDTH * HEIGHT * 4 bytes and nothing
// else; exit status 0 on success, 1 on any failure. It runs the C libraries
// and Qt's SVG drawing apart from the program so that a fault or a hang in
// them cannot take the program down, and limits its own memory and processor
// time first.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <QImage>

#include "platform/metafile/metafile_rendering.h"
#include "platform/metafile/worker_limits.h"

#if defined(__SANITIZE_ADDRESS__)
#define MORVASK_WORKER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVASK_WORKER_ASAN 1
#endif
#endif

#ifdef MORVASK_WORKER_ASAN
// AddressSanitizer reserves terabytes of address space, so an address-space
// limit would stop it from starting; under it, bound the heap instead.
extern "C" const char* __asan_default_options() {
  return "hard_rss_limit_mb=6144:max_allocation_size_mb=2048:allocator_may_return_null=1";
}
#endif

namespace {

using namespace platform::metafile;

std::optional<std::int64_t> parseSide(const char* text) {
  std::int64_t side = 0;
  const char* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, side);
  if (error != std::errc() || at != end || side <= 0 || side > std::numeric_limits<int>::max()) return std::nullopt;
  return side;
}

void limitResources(std::int64_t pixelBytes) {
  const auto cpuSeconds = static_cast<rlim_t>(cpuSecondsFor(pixelBytes));
  const rlimit cpu{cpuSeconds, cpuSeconds + 1};
  setrlimit(RLIMIT_CPU, &cpu);
#ifndef MORVASK_WORKER_ASAN
  const auto addressSpace = static_cast<rlim_t>(addressSpaceBytes(pixelBytes));
  const rlimit memory{addressSpace, addressSpace};
  setrlimit(RLIMIT_AS, &memory);
#endif
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
}

bool readAll(int fd, std::vector<std::uint8_t>& bytes) {
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (bytes.size() + static_cast<std::size_t>(got) > maxInputBytes) return false;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

bool writeAll(int fd, const uchar* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = write(fd, bytes + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  const auto width = parseSide(argv[1]);
  const auto height = parseSide(argv[2]);
  if (!width || !height || *width > maxPixelBytes / bytesPerPixel / *height) return 1;
  const std::int64_t pixelBytes = *width * *height * bytesPerPixel;
  limitResources(pixelBytes);

  // Leave without Qt's teardown, which only costs time, and without the
  // exit-time leak report of sanitized builds, which would turn success into
  // failure: what the libraries and Qt keep is theirs to keep.
  std::vector<std::uint8_t> bytes;
  if (!readAll(STDIN_FILENO, bytes)) _exit(1);
  QImage image(static_cast<int>(*width), static_cast<int>(*height), QImage::Format_RGB32);
  if (image.isNull() || image.bytesPerLine() != *width * bytesPerPixel) _exit(1);
  if (!renderMetafile(bytes, image)) _exit(1);
  if (!writeAll(STDOUT_FILENO, image.constBits(), static_cast<std::size_t>(pixelBytes))) _exit(1);
  _exit(0);
}
