#include "text_recognition/engines/helper/decode/gif_first_image.h"

#include <cstring>
#include <limits>

#include "text_recognition/engines/protocol/image_limits.h"

namespace quistra::engines {
namespace {

// The size of a colour table that a GIF flags byte announces.
std::size_t colourTableSize(std::uint8_t flags) { return (flags & 0x80) ? 3u << ((flags & 0x07) + 1) : 0; }

constexpr std::size_t kNoOffset = std::numeric_limits<std::size_t>::max();

// The offset just past a chain of GIF data sub-blocks starting at `at`, or kNoOffset
// when the bytes end first.
std::size_t pastSubBlocks(std::span<const std::uint8_t> b, std::size_t at) {
  while (at < b.size()) {
    if (b[at] == 0) return at + 1;
    at += std::size_t{b[at]} + 1;
  }
  return kNoOffset;
}

}  // namespace

bool isGif(std::span<const std::uint8_t> b) {
  return b.size() >= 13 && std::memcmp(b.data(), "GIF8", 4) == 0 && (b[4] == '7' || b[4] == '9') && b[5] == 'a';
}

std::vector<std::uint8_t> gifWithFirstImageOnly(std::span<const std::uint8_t> bytes) {
  const std::vector<std::uint8_t> unchanged(bytes.begin(), bytes.end());
  if (!isGif(bytes)) return unchanged;
  const std::int64_t screenWidth = bytes[6] | (bytes[7] << 8), screenHeight = bytes[8] | (bytes[9] << 8);
  if (!fitsImageLimits(screenWidth, screenHeight)) return {};
  std::size_t at = 13 + colourTableSize(bytes[10]);  // header, screen descriptor, global table
  while (at < bytes.size()) {
    switch (bytes[at]) {
      case 0x21:  // an extension: label, then sub-blocks
        at = at + 2 <= bytes.size() ? pastSubBlocks(bytes, at + 2) : kNoOffset;
        break;
      case 0x2c: {  // the first image: descriptor, local table, code size, sub-blocks
        if (at + 10 > bytes.size()) return unchanged;
        const std::int64_t width = bytes[at + 5] | (bytes[at + 6] << 8);
        const std::int64_t height = bytes[at + 7] | (bytes[at + 8] << 8);
        if (!fitsImageLimits(width, height)) return {};
        const std::size_t data = at + 10 + colourTableSize(bytes[at + 9]) + 1;
        const std::size_t end = data <= bytes.size() ? pastSubBlocks(bytes, data) : kNoOffset;
        if (end == kNoOffset) return unchanged;
        std::vector<std::uint8_t> first(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
        first.push_back(0x3b);  // the trailer
        return first;
      }
      default:  // the trailer before any image, or not a block at all
        return unchanged;
    }
    if (at == kNoOffset) return unchanged;
  }
  return unchanged;
}

}  // namespace quistra::engines
