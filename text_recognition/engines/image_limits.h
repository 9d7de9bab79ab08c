// The largest image the recognizer takes, checked before any pixel is decoded.
#pragma once

#include <cstdint>

namespace quistra::engines {

// The largest image decoded: images beyond either bound are refused from their header,
// before any pixel is decoded. 16384 pixels a side and 50 million pixels hold every
// screen and multi-screen capture (an 8K screen is 33 million) and a 48-megapixel
// camera photo, at a few hundred megabytes of peak memory; the engine's coordinates
// are 16-bit.
inline constexpr std::int64_t kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = 50'000'000;

// Whether an image of this size may be decoded.
inline bool fitsImageLimits(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

}  // namespace quistra::engines
