// Arbitrary bytes through decodeMetafile. Built four times: fuzz_emf and
// fuzz_wmf run it as the open command does, with the worker process;
// fuzz_emf_worker and fuzz_wmf_worker run the worker's rendering (the C
// libraries' conversion and Qt's SVG drawing) in this process instead, where
// AddressSanitizer sees their memory errors. The emf targets keep to files whose content says EMF, the
// wmf targets to the others.
#include <cstdint>
#include <cstdlib>
#include <span>

#include <QGuiApplication>

#include "platform/exceptions.h"
#include "platform/metafile/metafile_layout.h"
#include "platform/metafile/metafile_pipeline.h"
#if FUZZ_IN_PROCESS
#include "platform/metafile/metafile_rendering.h"
#endif

namespace {

#if FUZZ_IN_PROCESS
bool renderHere(const QByteArray& metafile, QImage& image) {
  return platform::metafile::renderMetafile(
      std::span(reinterpret_cast<const std::uint8_t*>(metafile.constData()), static_cast<std::size_t>(metafile.size())),
      image);
}
#endif

// Large pictures are real pictures, not faults; drawing them only slows the
// search down.
constexpr std::int64_t largestPixels = std::int64_t{1} << 22;

bool isWanted(std::span<const std::uint8_t> bytes) {
  const auto checked = platform::metafile::readLayout(bytes);
  const auto* layout = std::get_if<platform::metafile::Layout>(&checked);
  if (layout != nullptr && layout->width > largestPixels / layout->height) return false;
  const bool enhanced = layout != nullptr ? layout->kind == platform::metafile::Kind::enhanced
                                          : bytes.size() >= 4 && bytes[0] == 1 && bytes[1] == 0;
  return enhanced == static_cast<bool>(FUZZ_ENHANCED);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
#if !FUZZ_IN_PROCESS
  platform::metafile::setWorkerCommand(QStringLiteral(METAFILE_WORKER));
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!isWanted(std::span(data, size))) return -1;  // the other target's inputs, or too large
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
#if FUZZ_IN_PROCESS
    const auto rendered = platform::metafile::decodeMetafileWith(bytes, renderHere);
#else
    const auto rendered = platform::decodeMetafile(bytes);
#endif
    if (rendered.image.isNull()) std::abort();  // success must give a picture
  } catch (const platform::Exception&) {
  }
  return 0;
}
