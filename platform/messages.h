#pragma once

#include "codecs/messages.h"

// The platform's own texts, used exactly as they stand. %1 / %2 are filled in
// with QString::arg. The picture files' texts are the codecs' own, named here too.
namespace platform::messages {

inline constexpr char iconNotValid[] = "Icon image is not valid";
inline constexpr char metafileNotValid[] = "Metafile is not valid";
using codecs::messages::bitmapNotValid;
using codecs::messages::cannotCreateFile;
using codecs::messages::cannotOpenFile;
using codecs::messages::fileTooLarge;
using codecs::messages::fileTooLargeToRead;
using codecs::messages::notABitmap;
using codecs::messages::unknownExtension;
using codecs::messages::pictureTooLarge;
using codecs::messages::streamReadError;
using codecs::messages::streamWriteError;

}  // namespace platform::messages
