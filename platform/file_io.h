#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstddef>
#include <functional>

// Files as the pictures and the settings read and write them, with the
// platform's errors and texts.
namespace platform {

// Whether a save waits until the file is on the disk.
enum class SaveSync { Now, Later };

// Writes a file's content to the descriptor; false when the system refuses any of it.
using WriteContent = std::function<bool(int fd)>;

// Writes a file, atomically where the file and its folder allow it (a
// temporary file beside it, renamed over it when complete), in place
// otherwise. Throws EFCreateError / EWriteError with the system's reason.
// With SaveSync::Later the file is not waited for on the disk: a caller that
// writes many files syncs them all at once with syncFileSystemOf.
void saveFile(const QString& fileName, SaveSync sync, const WriteContent& write);
// Writes a file of the given bytes as saveFile does.
void saveFileBytes(const QString& fileName, const QByteArray& bytes);
// Writes all `size` bytes; false when the system refuses any of them.
bool writeAll(int fd, const void* data, std::size_t size);

// Waits until everything written to the file system that holds `path` is on
// the disk; false when it cannot tell.
bool syncFileSystemOf(const QString& path);

// Opens for reading, throwing EFOpenError ("Cannot open file"). Anything but
// a regular file (a folder, a pipe, a device) is refused, since reading one
// could block or never end.
void openForReading(QFile& file);
// The whole of an open file; one larger than maxBytes is refused with
// EOutOfResources and `tooLarge`, whose %1 is the file's full path.
QByteArray readWhole(QFile& file, qint64 maxBytes, const char* tooLarge);
// Reads a whole file as the picture loader opens one, with the same "Cannot
// open file" error; a file larger than maxBytes is refused.
QByteArray readFileBytes(const QString& fileName, qint64 maxBytes);

}  // namespace platform
