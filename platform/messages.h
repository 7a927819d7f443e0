#pragma once

#include "codecs/messages.h"

// The platform's own texts, used exactly as they stand. %1 / %2 are filled in
// with QString::arg. The picture files' texts are the codecs' own, named here too.
namespace platform::messages {

inline constexpr char notABitmap[] = "Can only modify an image if it contains a bitmap";
inline constexpr char unknownExtension[] = "Unknown picture file extension (.%1)";
inline constexpr char cannotOpenFile[] = "Cannot open file \"%1\". %2";
inline constexpr char iconNotValid[] = "Icon image is not valid";
inline constexpr char metafileNotValid[] = "Metafile is not valid";
inline constexpr char cannotCreateFile[] = "Cannot create file \"%1\". %2";
// %1 the file's full path.
inline constexpr char fileTooLarge[] = "File \"%1\" is too large to hold in memory";
// %1 the file's full path.
inline constexpr char fileTooLargeToRead[] = "File \"%1\" is too large to read";
using codecs::messages::bitmapNotValid;
using codecs::messages::pictureTooLarge;
using codecs::messages::streamReadError;
using codecs::messages::streamWriteError;

}  // namespace platform::messages
