/*
 * Serves a scan's pages from a path or from bytes the caller holds. For a path, the extension
 * picks the reader, which pulls the file's bytes through a FileSource on the open descriptor. Page
 * calls then go straight to the reader, so hasReader() must be true before page() or decode().
 */
#include "codecs/scan_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "codecs/errors.h"
#include "codecs/messages.h"
#include "codecs/picture_limits.h"

namespace codecs {

std::int64_t FileSource::size() const {
  struct stat status {};
  if (fstat(fd_, &status) != 0) throw EReadError(messages::streamReadError);
  return status.st_size;
}

std::optional<FileIdentity> FileSource::identity() const {
  struct stat status {};
  if (fstat(fd_, &status) != 0) return std::nullopt;
  constexpr std::int64_t billion = 1000000000;
  // Times are in nanoseconds; the status change time also moves when a file's modification time is
  // set back.
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                      status.st_size, status.st_mtim.tv_sec * billion + status.st_mtim.tv_nsec,
                      status.st_ctim.tv_sec * billion + status.st_ctim.tv_nsec};
}

void FileSource::readAt(std::int64_t offset, void* into, std::int64_t size) {
  auto* bytes = static_cast<char*>(into);
  if (offset < 0 || size < 0) throw EReadError(messages::streamReadError);
  while (size > 0) {
    // pread leaves the descriptor's own position alone, so concurrent reads don't disturb each
    // other. It may return fewer bytes than asked, hence the loop.
    const ssize_t read = pread(fd_, bytes, static_cast<std::size_t>(size), static_cast<off_t>(offset));
    if (read < 0 && errno == EINTR) continue;
    // Zero means the file ended before the requested bytes, which is a failure here.
    if (read <= 0) throw EReadError(messages::streamReadError);
    bytes += read;
    offset += read;
    size -= read;
  }
}

ScanFile::ScanFile(const std::string& path) {
  const std::optional<ScanKind> kind = scanKindOfExtension(extensionOf(path));
  if (!kind) return;
  file_ = std::make_unique<InputFile>(path);
  source_ = std::make_unique<FileSource>(file_->descriptor());
  // Members are destroyed in reverse order, so the reader goes before the source and the file it
  // reads from.
  reader_ = openScan(*kind, *source_, Limits{.maxPixels = maxPicturePixels()});
}

ScanFile::ScanFile(ByteSource& source, ScanKind kind)
    : reader_(openScan(kind, source, Limits{.maxPixels = maxPicturePixels()})) {}

ScanFile::~ScanFile() = default;

int ScanFile::pageCount() const { return reader_ ? reader_->pageCount() : 1; }

PageInfo ScanFile::page(int index) { return reader_->page(index); }

void ScanFile::decode(int index, const foundation::Surface& picture) { reader_->decode(index, picture); }

}  // namespace codecs
