#pragma once

#include <stdexcept>

// The errors of reading and writing picture files. The platform layer raises
// the same classes (platform/exceptions.h names them in its own namespace), so
// that a handler or the batch catches one kind of error whoever threw it.
namespace codecs {

// Every error a picture file or its loading can raise.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
// Pixel access to a picture that is not a bitmap.
class EInvalidOperation : public Exception { using Exception::Exception; };
// A picture too large to hold in memory.
class EOutOfResources : public Exception { using Exception::Exception; };

}  // namespace codecs
