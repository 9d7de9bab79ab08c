// Decoding of an image file held in memory, with Leptonica: PNG, JPEG, TIFF, GIF,
// WebP, BMP (uncompressed, and run-length encoded through bmp_rle), PNM, JPEG 2000 and
// Leptonica's own serialized form. The first image of a
// file is decoded (page 0 of a TIFF, the first frame of a GIF) exactly as its pixels
// are stored: no orientation tag (TIFF Orientation, JPEG EXIF) is applied.
#pragma once

#include <cstdint>
#include <span>

#include "text_recognition/engines/protocol/image_limits.h"
#include "text_recognition/engines/helper/common/pix_handle.h"

namespace quistra::engines {

// The first image of the file, or nullptr when the bytes hold none that this decoder
// reads, or when it is larger than the limits. Writes nothing to standard output or
// standard error, whatever the bytes.
PixHandle decodedFirstImage(std::span<const std::uint8_t> bytes);

}  // namespace quistra::engines
