#include "codecs/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "codecs/errors.h"
#include "codecs/messages.h"

namespace codecs {

std::string fullPath(const std::string& fileName) {
  std::string whole = fileName;
  if (whole.empty() || whole.front() != '/') {
    std::vector<char> folder(4096);
    while (getcwd(folder.data(), folder.size()) == nullptr && errno == ERANGE) folder.resize(folder.size() * 2);
    whole = std::string(folder.data()) + '/' + whole;
  }
  std::vector<std::string_view> parts;
  const std::string_view text = whole;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t slash = std::min(text.find('/', at), text.size());
    const std::string_view part = text.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string cleaned;
  for (const std::string_view part : parts) (cleaned += '/') += part;
  return cleaned.empty() ? "/" : cleaned;
}

namespace {

std::string systemReason(int error) { return std::strerror(error); }

[[noreturn]] void failOpening(const std::string& shownName, const std::string& reason) {
  throw EFOpenError(messages::fillIn(messages::cannotOpenFile, {fullPath(shownName), reason}));
}

// Saving. A file is written to a temporary file beside it, which is renamed
// over it only when complete, so that a failure leaves an earlier file as it
// was. Where that cannot be had, or would change more than the content, the
// file is written in place, as a plain write does: when the folder takes no
// new file, when the file has other names (hard or symbolic links) that a
// rename would part from it, or when its owner cannot be given to the new one.

[[noreturn]] void failCreating(const std::string& path, int error) {
  throw EFCreateError(messages::fillIn(messages::cannotCreateFile, {fullPath(path), systemReason(error)}));
}

[[noreturn]] void failWriting() { throw EWriteError(messages::streamWriteError); }

// Closes the descriptor it holds when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, telling whether everything written reached the file.
  bool close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Writes the content straight to the file (each write is a system call, so a
// failure is seen at once) and waits until it is on the disk.
void writeDurably(Descriptor& fd, const WriteContent& write) {
  if (!write(fd.get())) failWriting();
  // Files that cannot be synced (devices, pipes) have nothing to wait for.
  if (fsync(fd.get()) != 0 && errno != EINVAL) failWriting();
  if (!fd.close()) failWriting();
}

void writeInPlace(const std::string& path, const WriteContent& write) {
  // Not blocking while opening: a pipe without a reader would wait for ever.
  Descriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
  if (fd.get() < 0) failCreating(path, errno);
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  writeDurably(fd, write);
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A number's digits in base 36, as short random names take them.
std::string base36(std::uint64_t number) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[number % 36]);
    number /= 36;
  } while (number != 0);
  return digits;
}

std::uint64_t randomNumber() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return generator();
}

// A new file of a name no other file has, in the folder of `path`; -1 with
// errno set when the folder takes none.
int createTemporaryBeside(const std::string& path, std::string& name) {
  const std::string prefix = folderOf(path) + "/." + path.substr(path.rfind('/') + 1) + '.';
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = prefix + base36(randomNumber() & 0xFFFFFFFFu) + ".tmp";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the temporary file the earlier file's mode and owner; false when the
// owner cannot be given.
bool takeOverAttributes(int fd, const struct stat& earlier) {
  struct stat own {};
  if (fstat(fd, &own) != 0 || fchmod(fd, earlier.st_mode & 07777) != 0) return false;
  if (own.st_uid == earlier.st_uid && own.st_gid == earlier.st_gid) return true;
  return fchown(fd, earlier.st_uid, earlier.st_gid) == 0 && fchmod(fd, earlier.st_mode & 07777) == 0;
}

// The named temporary files of saveNewFile. Each is made, given away and
// removed under the lock, so that removeTemporaryFilesBeforeExit, which takes
// the lock for good, finds every one there is.
class TemporaryNames {
 public:
  static TemporaryNames& held() {
    static TemporaryNames* names = new TemporaryNames;  // never destroyed: used until the very end
    return *names;
  }

  // Runs `action` under the lock; it may add or remove names.
  template <class Action>
  auto locked(Action action) {
    const std::lock_guard lock(mutex_);
    return action(names_);
  }

  void removeAllForGood() {
    mutex_.lock();  // never given back
    for (const std::string& name : names_) unlink(name.c_str());
  }

 private:
  std::mutex mutex_;
  std::set<std::string> names_;
};

std::string randomTemporaryName(const std::string& folder) {
  return folder + "/.morvask55-" + base36(randomNumber()) + ".tmp";
}

// Runs `make(name)` for fresh names until it does not fail with EEXIST, under
// the lock, and holds the name; returns the name, or throws for `path`.
template <class Make>
std::string holdTemporaryName(const std::string& path, Make make) {
  return TemporaryNames::held().locked([&](std::set<std::string>& names) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = randomTemporaryName(folderOf(path));
      if (make(name)) {
        names.insert(name);
        return name;
      }
      if (errno != EEXIST) break;
    }
    failCreating(path, errno);
  });
}

// Gives the held temporary name over to `path` (link, or rename with
// Existing::Replace), and lets the name go; false when `path` is taken and
// Existing::Keep.
bool giveTemporaryName(const std::string& temporary, const std::string& path, Existing existing) {
  return TemporaryNames::held().locked([&](std::set<std::string>& names) {
    const bool given = existing == Existing::Replace ? ::rename(temporary.c_str(), path.c_str()) == 0
                                                     : ::link(temporary.c_str(), path.c_str()) == 0;
    const int error = errno;
    if (!given || existing == Existing::Keep) unlink(temporary.c_str());
    names.erase(temporary);
    if (!given && !(existing == Existing::Keep && error == EEXIST)) failCreating(path, error);
    return given;
  });
}

void dropTemporaryName(const std::string& temporary) {
  TemporaryNames::held().locked([&](std::set<std::string>& names) {
    unlink(temporary.c_str());
    names.erase(temporary);
  });
}

// The content written and on the disk, the file still open.
void writeSynced(const Descriptor& fd, const WriteContent& write) {
  if (!write(fd.get()) || fdatasync(fd.get()) != 0) failWriting();
}

// Links an unnamed file to `path`; false with errno set when the system refuses.
bool linkUnnamed(const Descriptor& fd, const std::string& path) {
  if (linkat(fd.get(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
  // Linking by the descriptor alone takes a privilege; its name under /proc does not.
  if (errno != EPERM && errno != ENOENT) return false;
  const std::string procName = "/proc/self/fd/" + std::to_string(fd.get());
  return linkat(AT_FDCWD, procName.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Copies the whole of the file `from` (from its start) to `to`; false when
// the system refuses any of it.
bool copyWhole(int from, int to) {
  std::vector<char> block(1 << 16);
  for (off_t offset = 0;;) {
    const ssize_t read = ::pread(from, block.data(), block.size(), offset);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return false;
    if (read == 0) return true;
    if (!writeAll(to, block.data(), static_cast<std::size_t>(read))) return false;
    offset += read;
  }
}

bool saveNamed(const std::string& path, Existing existing, const WriteContent& write) {
  int made = -1;
  const std::string temporary = holdTemporaryName(path, [&](const std::string& name) {
    made = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return made >= 0;
  });
  Descriptor fd(made);
  try {
    writeSynced(fd, write);
    if (!fd.close()) failWriting();
  } catch (...) {
    dropTemporaryName(temporary);
    throw;
  }
  return giveTemporaryName(temporary, path, existing);
}

bool saveUnnamed(Descriptor& fd, const std::string& path, Existing existing, const WriteContent& write) {
  writeSynced(fd, write);
  // A free name is taken at once, replacing or not: the file never has a
  // name of its own.
  if (linkUnnamed(fd, path)) {
    if (!fd.close()) {
      unlink(path.c_str());
      failWriting();
    }
    return true;
  }
  if (errno == ENOENT) {
    // Neither the privilege nor /proc: the file cannot be given a name, and
    // its content goes into a named temporary instead.
    return saveNamed(path, existing, [&](int named) { return copyWhole(fd.get(), named); });
  }
  if (errno != EEXIST) failCreating(path, errno);
  if (existing == Existing::Keep) return false;
  // A link never replaces a name: the file takes a temporary one only at the
  // last moment, renamed over the name at once, both under the lock that a
  // stop takes (a kill between the two leaves the temporary name).
  const std::string temporary =
      holdTemporaryName(path, [&](const std::string& name) { return linkUnnamed(fd, name); });
  const bool given = giveTemporaryName(temporary, path, existing);
  if (!fd.close()) {
    unlink(path.c_str());
    failWriting();
  }
  return given;
}

}  // namespace

bool saveNewFile(const std::string& path, Existing existing, const WriteContent& write, Temporary temporary) {
  if (temporary == Temporary::Unnamed) {
    // Read and write: where it cannot be linked, its content is copied.
    Descriptor fd(open(folderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (fd.get() >= 0) return saveUnnamed(fd, path, existing, write);
    // File systems without unnamed files say so in one of these ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) failCreating(path, errno);
  }
  return saveNamed(path, existing, write);
}

void removeTemporaryFilesBeforeExit() { TemporaryNames::held().removeAllForGood(); }

bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void saveFile(const std::string& path, const WriteContent& write) {
  struct stat earlier {};
  const bool exists = lstat(path.c_str(), &earlier) == 0;
  const int lookupError = exists ? 0 : errno;
  // A rename replaces a name, not a file: only a plain file known by this one
  // name, or a name still free, comes out of it as a plain write would leave it.
  const bool renameable = exists ? S_ISREG(earlier.st_mode) && earlier.st_nlink == 1 : lookupError == ENOENT;
  if (!renameable) return writeInPlace(path, write);
  if (exists) {
    // The rename would replace a file that a plain write may not: the
    // system's refusal is the reason shown.
    const int probe = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0) failCreating(path, errno);
    ::close(probe);
  }

  std::string temporaryName;
  Descriptor temporary(createTemporaryBeside(path, temporaryName));
  if (temporary.get() < 0) return writeInPlace(path, write);
  const auto removeTemporary = [&] { unlink(temporaryName.c_str()); };
  if (exists && !takeOverAttributes(temporary.get(), earlier)) {
    removeTemporary();
    return writeInPlace(path, write);
  }
  try {
    writeDurably(temporary, write);
  } catch (...) {
    removeTemporary();
    throw;
  }
  if (rename(temporaryName.c_str(), path.c_str()) != 0) {
    const int error = errno;
    removeTemporary();
    failCreating(path, error);
  }
  // The rename is done; a folder that cannot be synced keeps it all the same.
  syncFolderEntries(folderOf(path));
}

void saveFileBytes(const std::string& path, std::string_view bytes) {
  saveFile(path, [&](int fd) { return writeAll(fd, bytes.data(), bytes.size()); });
}

bool syncFolderEntries(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

bool makeFolderDurably(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return mkdir(folder.c_str(), 0777) == 0 && syncFolderEntries(folderOf(folder));
}

int openForReading(const std::string& path, const std::string& shownName) {
  // Not blocking while opening: a pipe without a writer would wait for ever.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) failOpening(shownName, systemReason(errno));
  struct stat status {};
  const bool statted = fstat(fd, &status) == 0;
  const int error = errno;
  if (!statted || !S_ISREG(status.st_mode)) {
    ::close(fd);
    if (!statted) failOpening(shownName, systemReason(error));
    failOpening(shownName, S_ISDIR(status.st_mode) ? systemReason(EISDIR) : std::string("Not a regular file"));
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

InputFile::InputFile(const std::string& path) : name_(path), fd_(openForReading(path, path)) {}

InputFile::~InputFile() { ::close(fd_); }

std::int64_t InputFile::size() const {
  struct stat status {};
  if (fstat(fd_, &status) != 0) throw EReadError(messages::streamReadError);
  return status.st_size;
}

std::string readWhole(const InputFile& file, std::int64_t maxBytes, const char* tooLarge) {
  const std::int64_t size = file.size();
  if (size > maxBytes) throw EOutOfResources(messages::fillIn(tooLarge, {fullPath(file.name())}));
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t read = ::pread(file.descriptor(), bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(done));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) throw EReadError(messages::streamReadError);
    done += static_cast<std::size_t>(read);
  }
  return bytes;
}

std::string readFileBytes(const std::string& path, std::int64_t maxBytes) {
  const InputFile file(path);
  return readWhole(file, maxBytes, messages::fileTooLargeToRead);
}

}  // namespace codecs
