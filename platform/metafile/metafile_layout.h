#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

namespace platform::metafile {

enum class Kind { enhanced, standard };

// What the headers of a metafile say, checked against the bytes that follow.
struct Layout {
  Kind kind = Kind::enhanced;
  std::int64_t width = 0;   // pixels; may exceed what can be held
  std::int64_t height = 0;
  std::size_t length = 0;   // bytes that belong to the metafile (the rest is ignored)
  // WMF only: the picture's frame in logical units, and the logical units per
  // inch of a placeable file (0 without a placeable header).
  struct Frame {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  } frame;
  std::int64_t unitsPerInch = 0;
};

enum class LayoutFault {
  notValid,   // not a metafile, or its records do not fit together
  truncated,  // the file ends before its headers say it should
};

// Reads and checks the headers and the record chain of an EMF or a WMF file,
// without drawing anything. The content decides which of the two it is.
std::variant<Layout, LayoutFault> readLayout(std::span<const std::uint8_t> bytes);

}  // namespace platform::metafile
