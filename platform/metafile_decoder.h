#pragma once

#include <QByteArray>
#include <QImage>

namespace platform {

struct RenderedMetafile {
  QImage image;          // drawn at the metafile's own size, white background
  bool enhanced = false; // EMF rather than WMF, told by the content
};

// Reads an EMF or WMF file's bytes (the content decides which) and renders it.
// Throws EInvalidGraphic ("Metafile is not valid"), EReadError, EOutOfResources.
RenderedMetafile decodeMetafile(const QByteArray& bytes);

}  // namespace platform
