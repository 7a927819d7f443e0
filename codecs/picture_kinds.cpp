/*
 * Matches a file name's extension against the table, whose entries must be lower case.
 */
#include "codecs/picture_kinds.h"

#include "codecs/errors.h"
#include "codecs/messages.h"
#include "codecs/scan_reader.h"

namespace codecs {

GraphicKind graphicKindOfName(const std::string& fileName) {
  const std::string extension = extensionOf(fileName);
  // A lowered copy, so that the error below quotes the extension in its own case.
  std::string lower = extension;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const PictureKind& entry : pictureKinds) {
    if (lower == entry.extension) return entry.kind;
  }
  throw EInvalidGraphic(messages::fillIn(messages::unknownExtension, {extension}));
}

}  // namespace codecs
