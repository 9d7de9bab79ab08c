// A GIF cut down to its first image, so that no later frame of an animation is decoded.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quistra::engines {

// Whether the bytes start like a GIF (87a or 89a) with a complete screen descriptor.
bool isGif(std::span<const std::uint8_t> bytes);

// The bytes of a GIF cut after its first image (its header, colour tables and the
// extensions before that image kept, the trailer appended), so that no later frame of
// an animation is decoded. Empty when the screen or the first image is larger than the
// limits.
// Bytes that are not a GIF, or hold no complete first image, come back unchanged.
std::vector<std::uint8_t> gifWithFirstImageOnly(std::span<const std::uint8_t> bytes);

}  // namespace quistra::engines
