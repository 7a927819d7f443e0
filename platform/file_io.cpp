/*
 * Carries Qt names over to the codecs' file functions and wraps the descriptor they open in a
 * QFile. readWhole reads from the current position, so it expects a file just opened.
 */
#include "platform/file_io.h"

#include <unistd.h>

#include "codecs/messages.h"
#include "platform/exceptions.h"
#include "platform/messages.h"

namespace platform {

void saveFile(const QString& fileName, const WriteContent& write) {
  codecs::saveFile(QFile::encodeName(fileName).toStdString(), write);
}

void saveFileBytes(const QString& fileName, std::string_view bytes) {
  codecs::saveFileBytes(QFile::encodeName(fileName).toStdString(), bytes);
}

bool saveNewFile(const QByteArray& path, Existing existing, const WriteContent& write, Temporary temporary) {
  return codecs::saveNewFile(path.toStdString(), existing, write, temporary);
}

bool syncFolderEntries(const QByteArray& folder) { return codecs::syncFolderEntries(folder.toStdString()); }

void openForReading(InputFile& file) { openForReading(file, QFile::encodeName(file.fileName())); }

void openForReading(InputFile& file, const QByteArray& path) {
  const int fd = codecs::openForReading(path.toStdString(), QFile::encodeName(file.fileName()).toStdString());
  // On success the file owns the descriptor and closes it; on failure it still belongs to this
  // function, which closes it before throwing.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw EFOpenError(codecs::messages::fillIn(
        messages::cannotOpenFile,
        {codecs::fullPath(QFile::encodeName(file.fileName()).toStdString()), file.errorString().toStdString()}));
  }
}

QByteArray readWhole(InputFile& file, qint64 maxBytes, const char* tooLarge) {
  // Checked before reading, so no buffer is allocated for an oversized file; a size equal to
  // maxBytes passes.
  if (file.size() > maxBytes) {
    throw EOutOfResources(
        codecs::messages::fillIn(tooLarge, {codecs::fullPath(QFile::encodeName(file.fileName()).toStdString())}));
  }
  QByteArray bytes = file.read(file.size());
  // Fewer bytes than the size, say 7 of 10, raise an error instead of returning a partial result.
  if (bytes.size() != file.size()) throw EReadError(messages::streamReadError);
  return bytes;
}

}  // namespace platform
