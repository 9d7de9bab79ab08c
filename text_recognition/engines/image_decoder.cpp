#include "text_recognition/engines/image_decoder.h"

#include <cstring>
#include <limits>

#include "text_recognition/engines/silenced_output.h"

namespace quistra {
namespace {

// Reads and writes the unsigned integers of a TIFF in its own byte order.
class TiffBytes {
 public:
  explicit TiffBytes(std::vector<std::uint8_t>& bytes) : bytes_(bytes), little_(bytes[0] == 'I') {}

  bool has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }

  std::uint64_t read(std::uint64_t offset, int length) const {
    std::uint64_t value = 0;
    for (int i = 0; i < length; ++i) {
      const std::uint64_t byte = bytes_[offset + (little_ ? length - 1 - i : i)];
      value = (value << 8) | byte;
    }
    return value;
  }

  void write(std::uint64_t offset, int length, std::uint64_t value) {
    for (int i = 0; i < length; ++i) {
      const auto byte = static_cast<std::uint8_t>(value >> (8 * i));
      bytes_[offset + (little_ ? i : length - 1 - i)] = byte;
    }
  }

 private:
  std::vector<std::uint8_t>& bytes_;
  bool little_;
};

bool isTiff(std::span<const std::uint8_t> b) {
  if (b.size() < 8) return false;
  const bool little = b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0;
  const bool big = b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43);
  return little || big;
}

bool isTiffFormat(l_int32 format) {
  switch (format) {
    case IFF_TIFF:
    case IFF_TIFF_PACKBITS:
    case IFF_TIFF_RLE:
    case IFF_TIFF_G3:
    case IFF_TIFF_G4:
    case IFF_TIFF_LZW:
    case IFF_TIFF_ZIP:
    case IFF_TIFF_JPEG:
      return true;
    default:
      return false;
  }
}

bool isGif(std::span<const std::uint8_t> b) {
  return b.size() >= 13 && std::memcmp(b.data(), "GIF8", 4) == 0 && (b[4] == '7' || b[4] == '9') && b[5] == 'a';
}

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

constexpr std::uint64_t kOrientationTag = 274;
constexpr std::uint64_t kShortType = 3;
constexpr std::uint64_t kTopLeft = 1;

PixHandle decodeSilently(std::span<const std::uint8_t> bytes) {
  PixHandle pix;
  if (isGif(bytes)) {
    // Leptonica reads a GIF's header by decoding every frame: the first image's size
    // and the screen's are checked while cutting it out instead.
    const std::vector<std::uint8_t> first = gifWithFirstImageOnly(bytes);
    if (first.empty()) return nullptr;
    pix.reset(pixReadMem(first.data(), first.size()));
  } else {
    l_int32 format = IFF_UNKNOWN, width = 0, height = 0;
    if (pixReadHeaderMem(bytes.data(), bytes.size(), &format, &width, &height, nullptr, nullptr, nullptr) != 0) {
      return nullptr;
    }
    if (!fitsImageLimits(width, height)) return nullptr;
    if (isTiffFormat(format)) {
      const std::vector<std::uint8_t> upright = tiffWithStoredOrientation(bytes);
      pix.reset(pixReadMemTiff(upright.data(), upright.size(), 0));
    } else {
      pix.reset(pixReadMem(bytes.data(), bytes.size()));
    }
  }
  // The pixels must match what the header promised.
  if (pix && !fitsImageLimits(pixGetWidth(pix.get()), pixGetHeight(pix.get()))) return nullptr;
  return pix;
}

}  // namespace

bool fitsImageLimits(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

std::vector<std::uint8_t> tiffWithStoredOrientation(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  if (!isTiff(bytes)) return copy;
  TiffBytes tiff(copy);
  const bool big = tiff.read(2, 2) == 43;  // BigTIFF: 64-bit offsets and counts
  const int offsetSize = big ? 8 : 4;
  if (big && !tiff.has(8, 8)) return copy;
  const std::uint64_t directory = big ? tiff.read(8, 8) : tiff.read(4, 4);
  const int countSize = big ? 8 : 2;
  const std::uint64_t entrySize = big ? 20 : 12;
  if (!tiff.has(directory, countSize)) return copy;
  const std::uint64_t entries = tiff.read(directory, countSize);
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t entry = directory + countSize + i * entrySize;
    if (!tiff.has(entry, entrySize)) break;
    if (tiff.read(entry, 2) != kOrientationTag) continue;
    tiff.write(entry + 2, 2, kShortType);
    tiff.write(entry + 4, offsetSize, 1);  // one value, held in the entry itself
    const std::uint64_t value = entry + 4 + offsetSize;
    tiff.write(value, offsetSize, 0);
    tiff.write(value, 2, kTopLeft);
  }
  return copy;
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

PixHandle decodedFirstImage(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  setMsgSeverity(L_SEVERITY_NONE);
  // libpng, libjpeg and libtiff print their own warnings whatever Leptonica's setting.
  SilencedOutput silenced;
  return decodeSilently(bytes);
}

}  // namespace quistra
