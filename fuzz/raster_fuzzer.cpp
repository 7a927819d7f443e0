// Arbitrary bytes through the BMP or the ICO decoder, over a QBuffer as the
// loader reads a file. Built twice: fuzz_bmp and fuzz_ico.
#include <cstdint>
#include <cstdlib>

#include <QBuffer>
#include <QGuiApplication>

#include "platform/exceptions.h"
#include "platform/bitmap_decoder.h"
#include "platform/icon_decoder.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer file(&bytes);
  file.open(QIODevice::ReadOnly);
  try {
#if FUZZ_ICON
    const QImage image = platform::decodeIcon(file);
#else
    const QImage image = platform::decodeBitmap(file);
#endif
    if (image.isNull()) std::abort();  // success must give a picture
  } catch (const platform::Exception&) {
  }
  return 0;
}
