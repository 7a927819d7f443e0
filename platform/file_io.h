#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string_view>

#include "codecs/file_io.h"

// The codecs' files (codecs/file_io.h) for names and bytes in Qt's types.
namespace platform {

using codecs::Existing;
using codecs::removeTemporaryFilesBeforeExit;
using codecs::Temporary;
using codecs::WriteContent;
using codecs::writeAll;

// codecs::saveFile for a name in Qt's encoding of file names.
void saveFile(const QString& fileName, const WriteContent& write);
void saveFileBytes(const QString& fileName, std::string_view bytes);
// codecs::saveNewFile for the system's bytes of a name.
bool saveNewFile(const QByteArray& path, Existing existing, const WriteContent& write,
                 Temporary temporary = Temporary::Unnamed);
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

// codecs::openForReading into `file`. A name that begins with ':' is a file
// like any other.
void openForReading(InputFile& file);
// The same for the file the system's bytes `path` name, whatever their
// encoding; `file`'s name is the one messages show.
void openForReading(InputFile& file, const QByteArray& path);
// The whole of an open file; one larger than maxBytes is refused with
// EOutOfResources and `tooLarge`, whose %1 is the file's full path.
QByteArray readWhole(InputFile& file, qint64 maxBytes, const char* tooLarge);

}  // namespace platform
