#pragma once

#include <QString>
#include <stdexcept>
#include <string>

#include "codecs/errors.h"

namespace platform {

// An error raised by the platform layer or the picture files. Handlers let it
// pass; the application catches it at the event boundary and shows its
// message in the error box.
using codecs::Exception;

// Pixel access to a picture that is not a bitmap.
class EInvalidOperation : public Exception { using Exception::Exception; };
using codecs::EFCreateError;
using codecs::EFOpenError;
using codecs::EInvalidGraphic;
using codecs::EOutOfResources;
using codecs::EReadError;
using codecs::EWriteError;

// An error's message as the error box shows it: with a full stop appended when
// its last character's code is above the point's.
inline QString errorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + QLatin1Char('.');
  return message;
}

}  // namespace platform
