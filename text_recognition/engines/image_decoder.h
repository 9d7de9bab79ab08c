// Decoding of an image file held in memory, with Leptonica: PNG, JPEG, TIFF, GIF,
// WebP, BMP, PNM, JPEG 2000 and Leptonica's own serialized form. The first image of a
// file is decoded (page 0 of a TIFF, the first frame of a GIF) exactly as its pixels
// are stored: no orientation tag (TIFF Orientation, JPEG EXIF) is applied.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "text_recognition/engines/pix_handle.h"

namespace quistra {

// The largest image decoded: images beyond either bound are refused from their header,
// before any pixel is decoded. 16384 pixels a side and 50 million pixels hold every
// screen and multi-screen capture (an 8K screen is 33 million) and a 48-megapixel
// camera photo, at a few hundred megabytes of peak memory; the engine's coordinates
// are 16-bit.
inline constexpr std::int64_t kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = 50'000'000;

// Whether an image of this size may be decoded.
bool fitsImageLimits(std::int64_t width, std::int64_t height);

// A copy of TIFF bytes whose first image directory states the stored orientation (row
// 0 at the top, column 0 at the left), so that the pixels come out as stored. Bytes
// that are not a TIFF, or whose directory cannot be walked, come back unchanged.
std::vector<std::uint8_t> tiffWithStoredOrientation(std::span<const std::uint8_t> bytes);

// The bytes of a GIF cut after its first image (its header, colour tables and the
// extensions before that image kept, the trailer appended), so that no later frame of
// an animation is decoded. Empty when the screen or the first image is larger than the
// limits.
// Bytes that are not a GIF, or hold no complete first image, come back unchanged.
std::vector<std::uint8_t> gifWithFirstImageOnly(std::span<const std::uint8_t> bytes);

// The first image of the file, or nullptr when the bytes hold none that this decoder
// reads, or when it is larger than the limits. Writes nothing to standard output or
// standard error, whatever the bytes.
PixHandle decodedFirstImage(std::span<const std::uint8_t> bytes);

}  // namespace quistra
