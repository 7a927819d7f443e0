#include "platform/metafile/metafile_rendering.h"

#include <QGuiApplication>

#include "platform/metafile/svg_conversion.h"
#include "platform/metafile/svg_drawing.h"
#include "platform/metafile/worker_limits.h"

namespace platform::metafile {
namespace {

// Text needs a GUI application for its fonts, never a display. It is made
// only after the conversion: libemf2svg ends its own use of fontconfig with
// FcFini, which would pull the configuration from under fonts Qt had loaded.
// It lives until the worker's exit, which skips destructors.
void ensureGuiApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "morvask55-metafile";
  static char* argv[] = {name, nullptr};
  static QGuiApplication application(argc, argv);
}

}  // namespace

bool renderMetafile(std::span<const std::uint8_t> bytes, QImage& image) {
  const auto svg = convertToSvg(bytes);
  if (!svg || svg->size() > maxSvgBytes) return false;
  ensureGuiApplication();
  return drawSvg(QByteArray::fromRawData(svg->data(), static_cast<qsizetype>(svg->size())), image);
}

}  // namespace platform::metafile
