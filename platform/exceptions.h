#pragma once

#include <QString>
#include <stdexcept>
#include <string>

#include "codecs/errors.h"
#include "codecs/messages.h"

namespace platform {

// An error raised by the platform layer or the picture files. Handlers let it
// pass; the application catches it at the event boundary and shows its
// message in the error box.
using codecs::Exception;

using codecs::EInvalidOperation;
using codecs::EFCreateError;
using codecs::EFOpenError;
using codecs::EInvalidGraphic;
using codecs::EOutOfResources;
using codecs::EReadError;
using codecs::EWriteError;

// codecs::messages::errorBoxText in Qt's texts.
inline QString errorBoxText(const QString& message) {
  return QString::fromStdString(codecs::messages::errorBoxText(message.toStdString()));
}

}  // namespace platform
