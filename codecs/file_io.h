#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Files as the pictures, the settings and the batch read and write them, with
// the picture files' errors and texts. A name is the system's bytes, whatever
// their encoding. No Qt.
namespace codecs {

// The name as an absolute path with "." and ".." taken out and no doubled or
// trailing '/', as messages show it.
std::string fullPath(const std::string& fileName);

// Writes a file's content to the descriptor; false when the system refuses any of it.
using WriteContent = std::function<bool(int fd)>;

// Writes a file and waits until it is on the disk, atomically where the file
// and its folder allow it (a temporary file beside it, renamed over it when
// complete), in place otherwise. Throws EFCreateError / EWriteError with the
// system's reason.
void saveFile(const std::string& path, const WriteContent& write);
// Writes a file of the given bytes as saveFile does.
void saveFileBytes(const std::string& path, std::string_view bytes);
// Results of a batch. A result is new: it is written into a file without a
// name (O_TMPFILE) in the folder, synced, and only then given its name, so
// that nothing ever stands under that name but a whole file on the disk; a
// program killed in the middle leaves nothing of it. Where the file system
// has no unnamed files, or one cannot be linked (linking by the descriptor
// takes a privilege, and its name under /proc a mounted /proc), a short
// temporary name in the folder (".morvask55-*.tmp") serves instead, removed
// on any failure.
enum class Existing { Keep, Replace };
enum class Temporary { Unnamed, Named };  // Named: as where the file system has no unnamed files
// With Existing::Keep the name is taken only if it is still free at the moment
// of linking, and false is returned, nothing written under it, when it is not.
// With Existing::Replace whatever stands under the name that is not a folder
// is replaced as a name: a symbolic link is replaced, never followed. A name
// still free is taken as with Keep; one taken is replaced by a rename from a
// temporary name that the unnamed file gets only just before. Throws
// EFCreateError / EWriteError with the system's reason (a name too long
// included), leaving nothing behind.
bool saveNewFile(const std::string& path, Existing existing, const WriteContent& write,
                 Temporary temporary = Temporary::Unnamed);
// For a program about to end in the middle of saving: removes the named
// temporary files that saveNewFile holds at this moment and keeps any more
// from being made (a save that tries waits for the end).
void removeTemporaryFilesBeforeExit();

// Writes all `size` bytes; false when the system refuses any of them.
bool writeAll(int fd, const void* data, std::size_t size);

// Waits until the names in a folder (files made, linked, renamed, removed)
// are on the disk; false, errno set, when it cannot tell.
bool syncFolderEntries(const std::string& folder);
// Makes the folder, as mkdir does, and waits until its name is on the disk
// (its parent synced), so that a power cut cannot take the folder with the
// files later synced in it; false with errno set (EEXIST when a file or
// folder stands there) when either is refused.
bool makeFolderDurably(const std::string& path);

// Opens `path` for reading and returns its descriptor, throwing EFOpenError
// ("Cannot open file", with `shownName`'s full path). Anything but a regular
// file (a folder, a pipe, a device) is refused, since reading one could block
// or never end; the open itself does not block.
int openForReading(const std::string& path, const std::string& shownName);

// A file open for reading, closed when it goes.
class InputFile {
 public:
  // Opens as openForReading does; messages show `path` itself.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int descriptor() const { return fd_; }
  const std::string& name() const { return name_; }
  // The file's length now.
  std::int64_t size() const;

 private:
  std::string name_;
  int fd_;
};

// The whole of an open file; one larger than maxBytes is refused with
// EOutOfResources and `tooLarge`, whose %1 is the file's full path.
std::string readWhole(const InputFile& file, std::int64_t maxBytes, const char* tooLarge);
// Reads a whole file as the picture loader opens one, with the same "Cannot
// open file" error; a file larger than maxBytes is refused.
std::string readFileBytes(const std::string& path, std::int64_t maxBytes);

}  // namespace codecs
