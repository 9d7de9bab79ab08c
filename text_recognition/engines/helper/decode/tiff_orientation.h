// TIFF bytes rewritten so that Leptonica, which applies a TIFF's Orientation tag, decodes
// the pixels exactly as they are stored.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quistra::engines {

// A copy of TIFF bytes whose first image directory states the stored orientation (row
// 0 at the top, column 0 at the left), so that the pixels come out as stored. Bytes
// that are not a TIFF, or whose directory cannot be walked, come back unchanged.
std::vector<std::uint8_t> tiffWithStoredOrientation(std::span<const std::uint8_t> bytes);

}  // namespace quistra::engines
