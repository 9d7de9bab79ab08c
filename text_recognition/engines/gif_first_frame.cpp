#include "text_recognition/engines/gif_first_frame.h"

#include <cstring>

namespace quistra {
namespace {

constexpr std::size_t kHeaderSize = 13;  // signature, version, logical screen descriptor
constexpr std::uint8_t kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B;

std::int64_t little16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | (static_cast<std::int64_t>(bytes[at + 1]) << 8);
}

// The size of the colour table a packed field announces (0 without one).
std::size_t colourTableSize(std::uint8_t packed) { return (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0; }

// Skips a chain of data sub-blocks starting at `at`; false when it runs past the end.
bool skipSubBlocks(std::span<const std::uint8_t> bytes, std::size_t& at) {
  while (at < bytes.size()) {
    const std::size_t length = bytes[at++];
    if (length == 0) return true;
    at += length;
  }
  return false;
}

}  // namespace

bool isGif(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 6 && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0);
}

std::optional<GifFirstImage> gifFirstImage(std::span<const std::uint8_t> bytes) {
  if (!isGif(bytes) || bytes.size() < kHeaderSize) return std::nullopt;
  GifFirstImage gif;
  gif.screenWidth = little16(bytes, 6);
  gif.screenHeight = little16(bytes, 8);
  std::size_t at = kHeaderSize + colourTableSize(bytes[10]);
  while (at < bytes.size()) {
    const std::uint8_t block = bytes[at];
    if (block == kExtension) {
      at += 2;  // introducer and label
      if (!skipSubBlocks(bytes, at)) return std::nullopt;
    } else if (block == kImage) {
      if (at + 10 > bytes.size()) return std::nullopt;
      gif.width = little16(bytes, at + 5);
      gif.height = little16(bytes, at + 7);
      at += 10 + colourTableSize(bytes[at + 9]) + 1;  // descriptor, local table, LZW code size
      if (!skipSubBlocks(bytes, at)) return std::nullopt;
      gif.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
      gif.bytes.push_back(kTrailer);
      return gif;
    } else {
      return std::nullopt;  // the trailer before any image, or not a block at all
    }
  }
  return std::nullopt;
}

}  // namespace quistra
