#pragma once

#include <cstdint>
#include <optional>

// How large a picture the program holds: what every reader checks before it
// allocates one.
namespace codecs {

// The machine's physical memory in bytes; nothing when the system does not say.
std::optional<std::int64_t> physicalMemoryBytes();

// Largest picture the loaders will hold, in pixels; larger ones are refused
// with messages::pictureTooLarge (EOutOfResources).
std::int64_t maxPicturePixels();
// Throws EOutOfResources with messages::pictureTooLarge.
[[noreturn]] void refuseTooLarge(std::int64_t width, std::int64_t height);
// Refuses a picture of more than `maxPixels` pixels, or with a side beyond
// what a picture can have: the one size rule of every reader.
void ensureHoldable(std::int64_t width, std::int64_t height, std::int64_t maxPixels = maxPicturePixels());

}  // namespace codecs
