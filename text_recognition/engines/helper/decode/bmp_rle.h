// Run-length-encoded BMP (RLE8 and RLE4, as ImageMagick writes palette BMPs by default
// and Windows tools write 16-colour ones), which Leptonica refuses ("cannot read
// compressed BMP files"), expanded into the uncompressed 8-bit palette BMP that
// Leptonica reads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quistra::engines {

// Whether the bytes start like a BMP whose pixels are run-length encoded (compression
// 1, RLE8, at 8 bits a pixel; or 2, RLE4, at 4 bits a pixel).
bool isRunLengthBmp(std::span<const std::uint8_t> bytes);

// The same image as an uncompressed bottom-up BMP of 8 bits a pixel with a palette of
// 256 entries (the file's own colours first, black after them), every pixel the
// encoding does not set (skipped by a delta, or left after an early end) colour 0.
// Runs that reach past a row's end are cut there; an encoding that ends early leaves
// the rest unset. Empty when the bytes are not a run-length BMP, declare an image
// beyond the limits (image_limits.h) or a top-down one (which run-length BMPs cannot
// be), or hold no palette.
std::vector<std::uint8_t> uncompressedBmp(std::span<const std::uint8_t> bytes);

}  // namespace quistra::engines
