// The largest image the recognizer takes, checked before any pixel is decoded.
#pragma once

#include <cstdint>

namespace quistra::engines {

// The largest image decoded: images beyond either bound are refused from their header,
// before any pixel is decoded. 32767 pixels a side is what Tesseract takes (its
// coordinates are 16-bit signed: it refuses 32768 as "too large"; Leptonica and its
// decoders take far more), so a long scrolling capture (1440 x 20000) is read. 50
// million pixels hold every screen and multi-screen capture (an 8K screen is 33
// million) and a 48-megapixel camera photo, at a few hundred megabytes of peak memory.
inline constexpr std::int64_t kMaxImageSide = 32767;
inline constexpr std::int64_t kMaxImagePixels = 50'000'000;

// Whether an image of this size may be decoded.
inline bool fitsImageLimits(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

}  // namespace quistra::engines
