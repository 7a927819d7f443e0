#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

#include "codecs/picture_kinds.h"
#include "codecs/resolution.h"
#include "foundation/outline.h"
#include "platform/file_io.h"

namespace platform {

using codecs::GraphicKind;
using codecs::PictureKind;
using codecs::pictureKinds;

// A picture of one pane: nothing, a bitmap, an icon or a metafile.
// Copies are independent (copy-on-write underneath): pixels written into one
// never show in another.
class TPicture {
 public:
  TPicture() = default;

  GraphicKind Kind() const { return kind_; }
  bool Empty() const { return kind_ == GraphicKind::None; }
  int Width() const;   // 0 for an empty picture
  int Height() const;

  // Reads a picture file; the kind comes from the extension alone, ignoring
  // case. On any failure throws with the loader's message and keeps the old
  // picture unchanged.
  void LoadFromFile(const QString& fileName);
  // The loader's steps one by one, for a caller that checks a file between
  // them: the kind that a name's extension gives (throwing the loader's
  // message for one it does not know), and the reading of a file opened with
  // openForReading as that kind.
  static GraphicKind KindOfFile(const QString& fileName);
  void LoadFromOpenFile(InputFile& file, GraphicKind kind);
  // Writes the picture in its own kind's format (a bitmap with its
  // resolution), atomically where the file
  // and its folder allow it; does nothing for an empty picture. Throws
  // EFCreateError / EWriteError with the system's reason.
  void SaveToFile(const QString& fileName) const;
  // Writes the picture as a new file by the rules of saveNewFile; false when
  // the name is taken and Existing::Keep. An empty picture writes nothing
  // (and gives false).
  bool SaveAsNewFile(const QByteArray& path, Existing existing) const;
  // The extension that the picture's own kind is saved under: ".bmp", ".ico",
  // ".emf" or ".wmf" (".bmp" for an empty picture).
  QString FileExtension() const;

  // Bitmap pixels, Format_RGBX8888: only for Kind() == Bitmap. The pending
  // fills are written first.
  const QImage& Bitmap() const;
  // Detaches; bumps the generation, since the caller may write pixels.
  QImage& MutableBitmap();
  // A bitmap's `areas` := `word`, written when its pixels are next reached:
  // until then a pane draws them over the pixels, which may stay shared with
  // other pictures. Bumps the generation. Only for Kind() == Bitmap.
  void FillLater(std::span<const foundation::Area> areas, foundation::PixelWord word);
  // The fills still to be written, and the pixels beneath them: what a pane
  // draws, the fills over the pixels, so that the pixels may stay shared.
  const foundation::PendingFills& PendingFills() const { return pending_; }
  const QImage& PixelsBeneathPendingFills() const { return image_; }
  // Whether both are bitmaps over the same memory of pixels, whatever fills
  // either has pending.
  bool SharesBitmapWith(const TPicture& other) const;
  // Makes the picture a bitmap holding `image` (converted to RGBX8888).
  void SetBitmap(QImage image);
  // Whether both are bitmaps of the same size and pixel format, so that the
  // pixels of one can be copied into the memory of the other.
  bool SameBitmapShape(const TPicture& other) const;
  // Picture := other, reusing this bitmap's own memory when both are bitmaps
  // of the same size: allocating a large picture afresh costs far more (page
  // faults, then the copy on the first write) than copying into memory held.
  void AssignReusingMemory(const TPicture& other);

  // The resolution of the file a bitmap was read from; none when the file
  // gave none. Copies keep it; SetBitmap makes it none.
  const std::optional<codecs::Resolution>& Resolution() const { return resolution_; }
  void SetResolution(const std::optional<codecs::Resolution>& resolution) { resolution_ = resolution; }

  // The picture as it looks: the bitmap itself (its pending fills written),
  // or the icon or metafile rendered at its own size.
  const QImage& Rendering() const { return Bitmap(); }

  // Changes whenever the picture's content may have changed; panes keep
  // scaled copies for display keyed by it.
  std::uint64_t Generation() const { return generation_; }

 private:
  // Writes the picture's file, in its own kind's format.
  bool WriteFileContent(int fd) const;
  // The image made its own, copied on several threads where it was shared.
  void Detach() const;

  GraphicKind kind_ = GraphicKind::None;
  // Bitmap pixels, or the rendered icon / metafile. Written by const readers
  // only to carry out the pending fills, which leaves the content as it was.
  mutable QImage image_;
  mutable foundation::PendingFills pending_;
  QByteArray source_;   // icon and metafile: the bytes they were loaded from
  bool enhanced_ = false;  // metafile: EMF rather than WMF
  std::optional<codecs::Resolution> resolution_;
  std::uint64_t generation_ = 0;
};

}  // namespace platform
