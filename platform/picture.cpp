#include "platform/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "foundation/copy_pixels.h"
#include "foundation/row_bands.h"
#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/messages.h"
#include "platform/metafile_decoder.h"
#include "platform/pixel_rows.h"
#include "platform/raster_decoder.h"
#include "platform/raster_headers.h"

namespace platform {
namespace {

// One counter for all pictures, so that a pane never mistakes another
// picture's content for the one it has a scaled copy of.
std::uint64_t nextGeneration() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

GraphicKind kindOfFile(const QString& fileName) {
  const QString extension = QFileInfo(fileName).suffix();
  for (const PictureKind& entry : pictureKinds)
    if (extension.compare(QLatin1String(entry.extension), Qt::CaseInsensitive) == 0) return entry.kind;
  throw EInvalidGraphic(QString(messages::unknownExtension).arg(extension).toStdString());
}

QString fullPath(const QString& fileName) { return QFileInfo(fileName).absoluteFilePath(); }

[[noreturn]] void failOpening(const QString& fileName, const QString& reason) {
  throw EFOpenError(QString(messages::cannotOpenFile).arg(fullPath(fileName), reason).toStdString());
}

// Opens for reading. Anything but a regular file (a folder, a pipe, a device)
// is refused here, since reading one could block or never end.
void openForReading(QFile& file) {
  const QFileInfo info(file.fileName());
  if (info.isDir()) failOpening(file.fileName(), QString::fromLocal8Bit(std::strerror(EISDIR)));
  if (info.exists() && !info.isFile()) failOpening(file.fileName(), QStringLiteral("Not a regular file"));
  if (!file.open(QIODevice::ReadOnly)) failOpening(file.fileName(), file.errorString());
}

// Icons and metafiles are kept as the bytes they were read from.
constexpr qint64 maxKeptFileBytes = qint64{256} << 20;

// The whole of an open file; one larger than maxBytes is refused with
// tooLarge, whose %1 is the file's full path.
QByteArray readWhole(QFile& file, qint64 maxBytes = maxKeptFileBytes, const char* tooLarge = messages::fileTooLarge) {
  if (file.size() > maxBytes)
    throw EOutOfResources(QString(tooLarge).arg(fullPath(file.fileName())).toStdString());
  QByteArray bytes = file.read(file.size());
  if (bytes.size() != file.size()) throw EReadError(messages::streamReadError);
  return bytes;
}

// Writes all `size` bytes; false when the system refuses any of them.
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

// Pixels are converted into a buffer of about this size, reused: few large
// writes, little memory.
constexpr qint64 blockBytes = qint64{4} << 20;

// Rows longer than a block are written in pieces, each row followed by its padding.
bool writeWideRows(int fd, const foundation::ConstSurface& pixels, qint64 rowBytes) {
  const qint64 piecePixels = blockBytes / 3;
  std::vector<unsigned char> piece(static_cast<std::size_t>(piecePixels * 3));
  const unsigned char padding[3] = {};
  for (std::int32_t y = pixels.height - 1; y >= 0; --y) {
    for (qint64 x = 0; x < pixels.width; x += piecePixels) {
      const qint64 count = std::min<qint64>(piecePixels, pixels.width - x);
      bgrFromWords(pixels.row(y) + x, piece.data(), count);
      if (!writeAll(fd, piece.data(), static_cast<std::size_t>(count * 3))) return false;
    }
    if (!writeAll(fd, padding, static_cast<std::size_t>(rowBytes - qint64{pixels.width} * 3))) return false;
  }
  return true;
}

// A BMP file of 24 bits a pixel, rows bottom-up. A block of rows is converted
// on several threads when it is large, and written while nothing else is.
bool writeBitmapFile(int fd, const QImage& image) {
  using namespace raster_headers;
  using little_endian::put16, little_endian::put32;
  const qint64 width = image.width();
  const qint64 height = image.height();
  const qint64 rowBytes = paddedRowBytes(width, 24);
  const qint64 headersSize = FileHeader::length + InfoHeader::length;
  const qint64 fileSize = headersSize + rowBytes * height;
  constexpr std::uint32_t pixelsPerMetre = 3780;  // 96 pixels per inch

  QByteArray headers(headersSize, '\0');
  headers[FileHeader::bfType] = 'B';
  headers[FileHeader::bfType + 1] = 'M';
  put32(headers, FileHeader::bfSize, static_cast<quint32>(fileSize));
  put32(headers, FileHeader::bfOffBits, static_cast<quint32>(headersSize));
  const qsizetype info = FileHeader::length;
  put32(headers, info + InfoHeader::biSize, InfoHeader::length);
  put32(headers, info + InfoHeader::biWidth, static_cast<quint32>(width));
  put32(headers, info + InfoHeader::biHeight, static_cast<quint32>(height));
  put16(headers, info + InfoHeader::biPlanes, 1);
  put16(headers, info + InfoHeader::biBitCount, 24);
  put32(headers, info + InfoHeader::biCompression, biRgb);
  put32(headers, info + InfoHeader::biSizeImage, static_cast<quint32>(rowBytes * height));
  put32(headers, info + InfoHeader::biXPelsPerMeter, pixelsPerMetre);
  put32(headers, info + InfoHeader::biYPelsPerMeter, pixelsPerMetre);
  if (!writeAll(fd, headers.constData(), static_cast<std::size_t>(headersSize))) return false;

  const foundation::ConstSurface pixels = pixelsOf(image);
  const qint64 rowsPerBlock = blockBytes / std::max<qint64>(rowBytes, 1);
  if (rowsPerBlock == 0) return writeWideRows(fd, pixels, rowBytes);
  std::vector<unsigned char> block(static_cast<std::size_t>(rowsPerBlock * rowBytes));  // padding stays 0
  for (qint64 first = 0; first < height; first += rowsPerBlock) {  // rows in file order
    const qint64 rows = std::min(rowsPerBlock, height - first);
    foundation::forEachRowBand(first, first + rows - 1, width, [&](qint64 from, qint64 to, int) {
      for (qint64 row = from; row <= to; ++row) {
        bgrFromWords(pixels.row(static_cast<std::int32_t>(height - 1 - row)), block.data() + (row - first) * rowBytes,
                     width);
      }
    });
    if (!writeAll(fd, block.data(), static_cast<std::size_t>(rows * rowBytes))) return false;
  }
  return true;
}

// Saving. A file is written to a temporary file beside it, which is renamed
// over it only when complete, so that a failure leaves an earlier file as it
// was. Where that cannot be had, or would change more than the content, the
// file is written in place, as a plain write does: when the folder takes no
// new file, when the file has other names (hard or symbolic links) that a
// rename would part from it, or when its owner cannot be given to the new one.

using WriteContent = std::function<bool(int fd)>;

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

}  // namespace

int TPicture::Width() const { return image_.width(); }
int TPicture::Height() const { return image_.height(); }

void TPicture::LoadFromFile(const QString& fileName) {
  const GraphicKind kind = kindOfFile(fileName);
  QFile file(fileName);
  openForReading(file);

  // Everything is read into a new picture first: a failure leaves this one as it was.
  TPicture loaded;
  loaded.kind_ = kind;
  switch (kind) {
    case GraphicKind::None:
      break;
    case GraphicKind::Bitmap:
      loaded.image_ = decodeBitmap(file);
      break;
    case GraphicKind::Icon: {
      loaded.source_ = readWhole(file);
      QBuffer buffer(&loaded.source_);
      buffer.open(QIODevice::ReadOnly);
      loaded.image_ = decodeIcon(buffer);
      break;
    }
    case GraphicKind::Metafile: {
      loaded.source_ = readWhole(file);
      RenderedMetafile rendered = decodeMetafile(loaded.source_);
      loaded.image_ = std::move(rendered.image);
      loaded.enhanced_ = rendered.enhanced;
      break;
    }
  }
  loaded.generation_ = nextGeneration();
  *this = std::move(loaded);
}

void TPicture::SaveToFile(const QString& fileName, SaveSync sync) const {
  if (Empty()) return;
  saveFile(fileName, sync, [&](int fd) {
    return kind_ == GraphicKind::Bitmap ? writeBitmapFile(fd, image_)
                                        : writeAll(fd, source_.constData(), static_cast<std::size_t>(source_.size()));
  });
}

void saveFileBytes(const QString& fileName, const QByteArray& bytes) {
  saveFile(fileName, SaveSync::Now,
           [&](int fd) { return writeAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())); });
}

bool syncFileSystemOf(const QString& path) {
  const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = syncfs(fd) == 0;
  ::close(fd);
  return synced;
}

QByteArray readFileBytes(const QString& fileName, qint64 maxBytes) {
  QFile file(fileName);
  openForReading(file);
  return readWhole(file, maxBytes, messages::fileTooLargeToRead);
}

QString TPicture::FileExtension() const {
  switch (kind_) {
    case GraphicKind::Icon:
      return QStringLiteral(".ico");
    case GraphicKind::Metafile:
      return enhanced_ ? QStringLiteral(".emf") : QStringLiteral(".wmf");
    case GraphicKind::None:
    case GraphicKind::Bitmap:
      break;
  }
  return QStringLiteral(".bmp");
}

foundation::ConstSurface pixelsOf(const QImage& image) {
  return {reinterpret_cast<const foundation::PixelWord*>(image.constBits()), image.width(), image.height(),
          image.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(foundation::PixelWord))};
}

foundation::Surface pixelsOf(QImage& image) {
  return {reinterpret_cast<foundation::PixelWord*>(image.bits()), image.width(), image.height(),
          image.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(foundation::PixelWord))};
}

QImage& TPicture::MutableBitmap() {
  // A shared bitmap gets its own copy, made on several threads: QImage's own
  // detach copies a large picture on one.
  if (!image_.isNull() && !image_.isDetached()) {
    QImage own(image_.size(), image_.format());
    if (own.isNull()) refuseTooLarge(image_.width(), image_.height());
    foundation::copyPixels(pixelsOf(std::as_const(image_)), pixelsOf(own));
    image_ = std::move(own);
  }
  generation_ = nextGeneration();
  return image_;
}

bool TPicture::SameBitmapShape(const TPicture& other) const {
  return kind_ == GraphicKind::Bitmap && other.kind_ == GraphicKind::Bitmap && image_.size() == other.image_.size() &&
         image_.format() == other.image_.format();
}

void TPicture::AssignReusingMemory(const TPicture& other) {
  if (!SameBitmapShape(other) || !image_.isDetached() || image_.constBits() == other.image_.constBits()) {
    *this = other;
    return;
  }
  foundation::copyPixels(pixelsOf(other.image_), pixelsOf(MutableBitmap()));
}

void TPicture::SetBitmap(QImage image) {
  if (image.format() != QImage::Format_RGBX8888) image.convertTo(QImage::Format_RGBX8888);
  kind_ = GraphicKind::Bitmap;
  image_ = std::move(image);
  source_.clear();
  enhanced_ = false;
  generation_ = nextGeneration();
}

}  // namespace platform
