// A GIF cut down to its first image. Leptonica reads a GIF whole (every frame, even to
// read its header), so a small file of many large one-colour frames is a memory bomb;
// cut first, Leptonica reads one frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quistra {

struct GifFirstImage {
  std::vector<std::uint8_t> bytes;  // the file up to the end of its first image, then the trailer
  std::int64_t screenWidth = 0, screenHeight = 0;  // the logical screen
  std::int64_t width = 0, height = 0;              // the first image
};

// Whether the bytes start like a GIF ("GIF87a" or "GIF89a").
bool isGif(std::span<const std::uint8_t> bytes);

// The GIF cut after its first image, with the sizes it declares; nullopt when the blocks
// before the end of the first image cannot be walked (cut short, an unknown block) or
// the file holds no image.
std::optional<GifFirstImage> gifFirstImage(std::span<const std::uint8_t> bytes);

}  // namespace quistra
