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
// Results of a batch. A result is new: it is written into a file without a
// name (O_TMPFILE) in the folder, synced, and only then given its name, so
// that nothing ever stands under that name but a whole file on the disk; a
// program killed in the middle leaves nothing of it. Where the file system
// has no unnamed files, a short temporary name in the folder
// (".morvask55-*.tmp") serves instead, removed on any failure.
enum class Existing { Keep, Replace };
enum class Temporary { Unnamed, Named };  // Named: as where the file system has no unnamed files
// With Existing::Keep the name is taken only if it is still free at the moment
// of linking, and false is returned, nothing written under it, when it is not.
// With Existing::Replace whatever stands under the name that is not a folder
// is replaced as a name: a symbolic link is replaced, never followed. Throws
// EFCreateError / EWriteError with the system's reason (a name too long
// included), leaving nothing behind.
bool saveNewFile(const QByteArray& path, Existing existing, const WriteContent& write,
                 Temporary temporary = Temporary::Unnamed);
// For a program about to end in the middle of saving: removes the named
// temporary files that saveNewFile holds at this moment and keeps any more
// from being made (a save that tries waits for the end).
void removeTemporaryFilesBeforeExit();

// Writes all `size` bytes; false when the system refuses any of them.
bool writeAll(int fd, const void* data, std::size_t size);

// Waits until everything written to the file system that holds `path` is on
// the disk; false when it cannot tell.
bool syncFileSystemOf(const QString& path);
// Waits until the names in a folder (files made, linked, renamed, removed)
// are on the disk; false when it cannot tell.
bool syncFolderEntries(const QByteArray& folder);

// A file to read, which keeps its name for messages once open (a QFile
// opened on a descriptor has none).
class InputFile : public QFile {
 public:
  explicit InputFile(const QString& name) : QFile(name), name_(name) {}
  QString fileName() const override { return name_; }

 private:
  QString name_;
};

// Opens for reading, throwing EFOpenError ("Cannot open file"). Anything but
// a regular file (a folder, a pipe, a device) is refused, since reading one
// could block or never end; the open itself does not block. A name that
// begins with ':' is a file like any other.
void openForReading(InputFile& file);
// The same for the file the system's bytes `path` name, whatever their
// encoding; `file`'s name is the one messages show.
void openForReading(InputFile& file, const QByteArray& path);
// The whole of an open file; one larger than maxBytes is refused with
// EOutOfResources and `tooLarge`, whose %1 is the file's full path.
QByteArray readWhole(InputFile& file, qint64 maxBytes, const char* tooLarge);
// Reads a whole file as the picture loader opens one, with the same "Cannot
// open file" error; a file larger than maxBytes is refused.
QByteArray readFileBytes(const QString& fileName, qint64 maxBytes);

}  // namespace platform
