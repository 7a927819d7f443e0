// The metafile worker: reads an EMF or a WMF file on stdin and writes its SVG
// on stdout; exit status 0 on success, 1 on any failure. It runs the C
// libraries apart from the program so that a fault in them cannot take the
// program down, and limits its own memory and processor time first.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/metafile/svg_conversion.h"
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
  return "hard_rss_limit_mb=2048:max_allocation_size_mb=1024:allocator_may_return_null=1";
}
#endif

namespace {

using namespace platform::metafile;

void limitResources() {
  const rlimit cpu{maxCpuSeconds, maxCpuSeconds + 1};
  setrlimit(RLIMIT_CPU, &cpu);
#ifndef MORVASK_WORKER_ASAN
  const rlimit memory{static_cast<rlim_t>(maxAddressSpaceBytes), static_cast<rlim_t>(maxAddressSpaceBytes)};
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

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

int main() {
  limitResources();
  std::vector<std::uint8_t> bytes;
  if (!readAll(STDIN_FILENO, bytes)) return 1;
  const auto svg = convertToSvg(bytes);
  if (!svg || svg->size() > maxSvgBytes) return 1;
  if (!writeAll(STDOUT_FILENO, *svg)) return 1;
  // What the libraries keep until exit is theirs to keep; skip the exit-time
  // leak report of sanitized builds, which would turn success into failure.
  _exit(0);
}
