#include "platform/metafile/svg_conversion.h"

#include <cstdlib>
#include <vector>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

#include "platform/metafile/metafile_layout.h"

namespace platform::metafile {
namespace {

std::optional<std::string> enhancedToSvg(std::span<const std::uint8_t> bytes, const Layout& layout) {
  // emf2svg takes a non-const buffer; give it a copy it may scribble on.
  std::vector<char> contents(bytes.begin(), bytes.end());
  generatorOptions options{};
  options.nameSpace = nullptr;
  options.verbose = false;
  options.emfplus = false;
  options.svgDelimiter = true;
  options.imgWidth = static_cast<double>(layout.width);
  options.imgHeight = static_cast<double>(layout.height);
  char* out = nullptr;
  std::size_t outLength = 0;
  // emf2svg returns 1 on success.
  const int ok = emf2svg(contents.data(), contents.size(), &out, &outLength, &options);
  std::optional<std::string> svg;
  if (ok == 1 && out != nullptr) svg.emplace(out, outLength);
  std::free(out);
  return svg;
}

// The frame in libwmf's device space: points for a placeable file, logical
// units otherwise. Drawing in the SVG is placed relative to this box.
wmfD_Rect deviceFrame(const Layout& layout) {
  const double scale = layout.unitsPerInch > 0 ? 72.0 / static_cast<double>(layout.unitsPerInch) : 1.0;
  const auto device = [scale](std::int64_t logical) { return static_cast<float>(static_cast<double>(logical) * scale); };
  return wmfD_Rect{{device(layout.frame.left), device(layout.frame.top)},
                   {device(layout.frame.right), device(layout.frame.bottom)}};
}

std::optional<std::string> standardToSvg(std::span<const std::uint8_t> bytes, const Layout& layout) {
  wmfAPI_Options options{};
  options.function = wmf_svg_function;
  wmfAPI* api = nullptr;
  const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
    if (api != nullptr) wmf_api_destroy(api);
    return std::nullopt;
  }
  // libwmf reads but never writes the buffer it is given.
  std::vector<unsigned char> contents(bytes.begin(), bytes.end());
  std::optional<std::string> svg;
  wmfD_Rect bbox{};
  if (wmf_mem_open(api, contents.data(), static_cast<long>(contents.size())) == wmf_E_None &&
      wmf_scan(api, 0, &bbox) == wmf_E_None) {
    wmf_svg_t* device = WMF_SVG_GetData(api);
    device->out = wmf_stream_create(api, nullptr);
    device->Description = const_cast<char*>("metafile");
    // The whole frame, not just the box that the drawing covers.
    bbox = deviceFrame(layout);
    device->bbox = bbox;
    device->flags |= WMF_SVG_INLINE_IMAGES;
    device->width = static_cast<unsigned int>(layout.width);
    device->height = static_cast<unsigned int>(layout.height);
    const bool played = device->out != nullptr && wmf_play(api, 0, &bbox) == wmf_E_None;
    char* buffer = nullptr;
    unsigned long length = 0;
    if (device->out != nullptr) wmf_stream_destroy(api, device->out, &buffer, &length);
    // The stream's buffer belongs to the library, which frees it with the API.
    if (played && buffer != nullptr) svg.emplace(buffer, length);
  }
  wmf_api_destroy(api);
  return svg;
}

}  // namespace

std::optional<std::string> convertToSvg(std::span<const std::uint8_t> bytes) {
  const auto checked = readLayout(bytes);
  const Layout* layout = std::get_if<Layout>(&checked);
  if (layout == nullptr) return std::nullopt;
  const auto metafile = bytes.first(layout->length);
  return layout->kind == Kind::enhanced ? enhancedToSvg(metafile, *layout) : standardToSvg(metafile, *layout);
}

}  // namespace platform::metafile
