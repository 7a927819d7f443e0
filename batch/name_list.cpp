/*
 * Turns a stream of separated names into strings, 64 KiB at a time, carrying a name that spans two
 * reads over in `name`. The path form only chooses or opens the descriptor and hands it to the
 * descriptor form; failures leave as UsageError through refuse.
 */
#include "batch/name_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "batch/batch_options.h"

namespace batch {
namespace {

constexpr std::size_t longestName = PATH_MAX;
constexpr std::int64_t largestList = std::int64_t{1} << 30;

[[noreturn]] void refuse(const std::string& shown, const std::string& reason) {
  throw UsageError("--files-from " + shown + ": " + reason);
}

}  // namespace

std::vector<std::string> readNameList(int fd, const std::string& shown, char separator) {
  std::vector<std::string> names;
  std::string name;
  std::int64_t total = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read does not end the list.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) refuse(shown, std::strerror(errno));
    if (got == 0) break;
    total += got;
    if (total > largestList) refuse(shown, "larger than 1 GiB");
    for (const char c : std::string_view(buffer, static_cast<std::size_t>(got))) {
      if (c != separator) {
        name += c;
        if (name.size() > longestName) refuse(shown, "a name longer than " + std::to_string(longestName) + " bytes");
        continue;
      }
      if (!name.empty()) names.push_back(std::move(name));
      // A moved-from string has an unspecified value, so it is emptied before the next name.
      name.clear();
    }
  }
  // The last name may have no separator after it.
  if (!name.empty()) names.push_back(std::move(name));
  return names;
}

std::vector<std::string> readNameList(const std::string& path, char separator) {
  if (path == "-") return readNameList(STDIN_FILENO, "-", separator);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) refuse(path, std::strerror(errno));
  // Closes the descriptor also when the reading throws; stdin, taken above, stays open.
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close{fd};
  return readNameList(fd, path, separator);
}

}  // namespace batch
