// Opens a small metafile as the program does, with an application object or
// without one (first argument "application" or "none"), from wherever the
// test has copied it. Exit status 0 when the worker drew it, 1 when not.
#include <cstring>
#include <optional>

#include <QCoreApplication>

#include "metafile_writer.h"
#include "platform/exceptions.h"
#include "platform/metafile_decoder.h"

int main(int argc, char** argv) {
  std::optional<QCoreApplication> application;
  if (argc > 1 && std::strcmp(argv[1], "application") == 0) application.emplace(argc, argv);
  try {
    platform::decodeMetafile(metafile_test::EmfWriter().blackRectangle(10, 10, 30, 20).bytes());
    return 0;
  } catch (const platform::Exception&) {
    return 1;
  }
}
