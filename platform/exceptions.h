#pragma once

#include <QString>
#include <stdexcept>
#include <string>

namespace platform {

// An error raised by the platform layer. Handlers let it pass; the application
// catches it at the event boundary and shows its message in the error box.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pixel access to a picture that is not a bitmap.
class EInvalidOperation : public Exception { using Exception::Exception; };
// Unknown extension, or content that is not a valid picture of its kind.
class EInvalidGraphic : public Exception { using Exception::Exception; };
// The file cannot be opened.
class EFOpenError : public Exception { using Exception::Exception; };
// The file ends before its headers say it should.
class EReadError : public Exception { using Exception::Exception; };
// The file cannot be created.
class EFCreateError : public Exception { using Exception::Exception; };
// Writing fails part-way.
class EWriteError : public Exception { using Exception::Exception; };
// A picture too large to hold in memory.
class EOutOfResources : public Exception { using Exception::Exception; };

// An error's message as the error box shows it: with a full stop appended when
// its last character's code is above the point's.
inline QString errorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + QLatin1Char('.');
  return message;
}

}  // namespace platform
