#pragma once

#include <string>

// The kinds of picture file the window's loader reads, by extension.
namespace codecs {

enum class GraphicKind { None, Bitmap, Icon, Metafile };

// The picture kinds the loader knows, in its order; the dialogs' filters are
// made from it.
struct PictureKind {
  const char* extension;
  const char* label;
  GraphicKind kind;
};
inline constexpr PictureKind pictureKinds[] = {
    {"wmf", "Metafiles", GraphicKind::Metafile},
    {"emf", "Enhanced Metafiles", GraphicKind::Metafile},
    {"ico", "Icons", GraphicKind::Icon},
    {"bmp", "Bitmaps", GraphicKind::Bitmap},
};

// The kind that a file name's extension gives, in any letter case (ASCII
// letters); throws EInvalidGraphic (messages::unknownExtension) for any other.
GraphicKind graphicKindOfName(const std::string& fileName);

}  // namespace codecs
