#pragma once

#include <cstdint>
#include <vector>

namespace codecs {

// An 8-bit grey PNG file of `width` x `height` pixels, row by row without
// padding (0 black, 255 white), for small pictures such as thumbnails.
// Throws EWriteError when libspng fails.
std::vector<unsigned char> writeGreyPng(const std::vector<std::uint8_t>& pixels, std::int32_t width,
                                        std::int32_t height);

}  // namespace codecs
