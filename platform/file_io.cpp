#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include <QFileInfo>
#include <QRandomGenerator>

#include "platform/exceptions.h"
#include "platform/messages.h"

namespace platform {
namespace {

// Qt takes a name that begins with ':' for one of its resources.
QString fullPath(const QString& fileName) {
  return QFileInfo(fileName.startsWith(QLatin1Char(':')) ? QStringLiteral("./") + fileName : fileName)
      .absoluteFilePath();
}

[[noreturn]] void failOpening(const QString& fileName, const QString& reason) {
  throw EFOpenError(QString(messages::cannotOpenFile).arg(fullPath(fileName), reason).toStdString());
}

// Saving. A file is written to a temporary file beside it, which is renamed
// over it only when complete, so that a failure leaves an earlier file as it
// was. Where that cannot be had, or would change more than the content, the
// file is written in place, as a plain write does: when the folder takes no
// new file, when the file has other names (hard or symbolic links) that a
// rename would part from it, or when its owner cannot be given to the new one.

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void failCreating(const QString& fileName, int error) {
  throw EFCreateError(QString(messages::cannotCreateFile).arg(fullPath(fileName), systemReason(error)).toStdString());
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
void writeDurably(Descriptor& fd, const WriteContent& write, SaveSync sync) {
  if (!write(fd.get())) failWriting();
  // Files that cannot be synced (devices, pipes) have nothing to wait for.
  if (sync == SaveSync::Now && fsync(fd.get()) != 0 && errno != EINVAL) failWriting();
  if (!fd.close()) failWriting();
}

void writeInPlace(const QString& fileName, const QByteArray& path, const WriteContent& write, SaveSync sync) {
  // Not blocking while opening: a pipe without a reader would wait for ever.
  Descriptor fd(open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
  if (fd.get() < 0) failCreating(fileName, errno);
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  writeDurably(fd, write, sync);
}

QByteArray folderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return ".";
  return slash == 0 ? QByteArray("/") : path.left(slash);
}

// A new file of a name no other file has, in the folder of `path`; -1 with
// errno set when the folder takes none.
int createTemporaryBeside(const QByteArray& path, QByteArray& name) {
  const QByteArray prefix = folderOf(path) + "/." + path.mid(path.lastIndexOf('/') + 1) + '.';
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = prefix + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

void syncFolder(const QByteArray& path) {
  const int fd = open(folderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the rename is done; a folder that cannot be synced keeps it all the same
  ::close(fd);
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
    for (const QByteArray& name : names_) unlink(name.constData());
  }

 private:
  std::mutex mutex_;
  std::set<QByteArray> names_;
};

QByteArray randomTemporaryName(const QByteArray& folder) {
  return folder + "/.morvask55-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
}

// Runs `make(name)` for fresh names until it does not fail with EEXIST, under
// the lock, and holds the name; returns the name, or throws for `path`.
template <class Make>
QByteArray holdTemporaryName(const QByteArray& path, Make make) {
  return TemporaryNames::held().locked([&](std::set<QByteArray>& names) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const QByteArray name = randomTemporaryName(folderOf(path));
      if (make(name)) {
        names.insert(name);
        return name;
      }
      if (errno != EEXIST) break;
    }
    failCreating(QFile::decodeName(path), errno);
  });
}

// Gives the held temporary name over to `path` (link, or rename with
// Existing::Replace), and lets the name go; false when `path` is taken and
// Existing::Keep.
bool giveTemporaryName(const QByteArray& temporary, const QByteArray& path, Existing existing) {
  return TemporaryNames::held().locked([&](std::set<QByteArray>& names) {
    const bool given = existing == Existing::Replace ? ::rename(temporary.constData(), path.constData()) == 0
                                                     : ::link(temporary.constData(), path.constData()) == 0;
    const int error = errno;
    if (!given || existing == Existing::Keep) unlink(temporary.constData());
    names.erase(temporary);
    if (!given && !(existing == Existing::Keep && error == EEXIST)) failCreating(QFile::decodeName(path), error);
    return given;
  });
}

void dropTemporaryName(const QByteArray& temporary) {
  TemporaryNames::held().locked([&](std::set<QByteArray>& names) {
    unlink(temporary.constData());
    names.erase(temporary);
  });
}

// The content written and on the disk, the file still open.
void writeSynced(const Descriptor& fd, const WriteContent& write) {
  if (!write(fd.get()) || fdatasync(fd.get()) != 0) failWriting();
}

// Links an unnamed file to `path`; false with errno set when the system refuses.
bool linkUnnamed(const Descriptor& fd, const QByteArray& path) {
  if (linkat(fd.get(), "", AT_FDCWD, path.constData(), AT_EMPTY_PATH) == 0) return true;
  // Linking by the descriptor alone takes a privilege; its name under /proc does not.
  if (errno != EPERM && errno != ENOENT) return false;
  const QByteArray procName = "/proc/self/fd/" + QByteArray::number(fd.get());
  return linkat(AT_FDCWD, procName.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0;
}

bool saveUnnamed(Descriptor& fd, const QByteArray& path, Existing existing, const WriteContent& write) {
  writeSynced(fd, write);
  if (existing == Existing::Keep) {
    if (!linkUnnamed(fd, path)) {
      if (errno == EEXIST) return false;
      failCreating(QFile::decodeName(path), errno);
    }
    if (!fd.close()) {
      unlink(path.constData());
      failWriting();
    }
    return true;
  }
  // Replacing takes a name of its own first, since a link never replaces one.
  const QByteArray temporary = holdTemporaryName(path, [&](const QByteArray& name) { return linkUnnamed(fd, name); });
  if (!fd.close()) {
    dropTemporaryName(temporary);
    failWriting();
  }
  return giveTemporaryName(temporary, path, existing);
}

bool saveNamed(const QByteArray& path, Existing existing, const WriteContent& write) {
  int made = -1;
  const QByteArray temporary = holdTemporaryName(path, [&](const QByteArray& name) {
    made = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

}  // namespace

bool saveNewFile(const QByteArray& path, Existing existing, const WriteContent& write, Temporary temporary) {
  if (temporary == Temporary::Unnamed) {
    Descriptor fd(open(folderOf(path).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.get() >= 0) return saveUnnamed(fd, path, existing, write);
    // File systems without unnamed files say so in one of these ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) failCreating(QFile::decodeName(path), errno);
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

void saveFile(const QString& fileName, SaveSync sync, const WriteContent& write) {
  const QByteArray path = QFile::encodeName(fileName);
  struct stat earlier {};
  const bool exists = lstat(path.constData(), &earlier) == 0;
  const int lookupError = exists ? 0 : errno;
  // A rename replaces a name, not a file: only a plain file known by this one
  // name, or a name still free, comes out of it as a plain write would leave it.
  const bool renameable = exists ? S_ISREG(earlier.st_mode) && earlier.st_nlink == 1 : lookupError == ENOENT;
  if (!renameable) return writeInPlace(fileName, path, write, sync);
  if (exists) {
    // The rename would replace a file that a plain write may not: the
    // system's refusal is the reason shown.
    const int probe = open(path.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0) failCreating(fileName, errno);
    ::close(probe);
  }

  QByteArray temporaryName;
  Descriptor temporary(createTemporaryBeside(path, temporaryName));
  if (temporary.get() < 0) return writeInPlace(fileName, path, write, sync);
  const auto removeTemporary = [&] { unlink(temporaryName.constData()); };
  if (exists && !takeOverAttributes(temporary.get(), earlier)) {
    removeTemporary();
    return writeInPlace(fileName, path, write, sync);
  }
  try {
    writeDurably(temporary, write, sync);
  } catch (...) {
    removeTemporary();
    throw;
  }
  if (rename(temporaryName.constData(), path.constData()) != 0) {
    const int error = errno;
    removeTemporary();
    failCreating(fileName, error);
  }
  if (sync == SaveSync::Now) syncFolder(path);
}

void saveFileBytes(const QString& fileName, const QByteArray& bytes) {
  saveFile(fileName, SaveSync::Now,
           [&](int fd) { return writeAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())); });
}

bool syncFolderEntries(const QByteArray& folder) {
  const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  ::close(fd);
  return synced;
}

bool syncFileSystemOf(const QString& path) {
  const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = syncfs(fd) == 0;
  ::close(fd);
  return synced;
}

void openForReading(InputFile& file) { openForReading(file, QFile::encodeName(file.fileName())); }

void openForReading(InputFile& file, const QByteArray& path) {
  // Not blocking while opening: a pipe without a writer would wait for ever.
  const int fd = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) failOpening(file.fileName(), systemReason(errno));
  struct stat status {};
  const bool statted = fstat(fd, &status) == 0;
  const int error = errno;
  if (!statted || !S_ISREG(status.st_mode)) {
    ::close(fd);
    if (!statted) failOpening(file.fileName(), systemReason(error));
    failOpening(file.fileName(), S_ISDIR(status.st_mode) ? systemReason(EISDIR) : QStringLiteral("Not a regular file"));
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    failOpening(file.fileName(), file.errorString());
  }
}

QByteArray readWhole(InputFile& file, qint64 maxBytes, const char* tooLarge) {
  if (file.size() > maxBytes)
    throw EOutOfResources(QString(tooLarge).arg(fullPath(file.fileName())).toStdString());
  QByteArray bytes = file.read(file.size());
  if (bytes.size() != file.size()) throw EReadError(messages::streamReadError);
  return bytes;
}

QByteArray readFileBytes(const QString& fileName, qint64 maxBytes) {
  InputFile file(fileName);
  openForReading(file);
  return readWhole(file, maxBytes, messages::fileTooLargeToRead);
}

}  // namespace platform
