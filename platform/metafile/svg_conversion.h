#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform::metafile {

// Converts an EMF (libemf2svg) or a WMF (libwmf) to SVG text. The bytes are
// checked with readLayout first; nothing the check refuses reaches the
// libraries. Returns nothing when the file is refused or a library fails.
//
// The libraries are old C code that hostile files can crash: this runs in the
// metafile worker process, never inside the program.
std::optional<std::string> convertToSvg(std::span<const std::uint8_t> bytes);

}  // namespace platform::metafile
