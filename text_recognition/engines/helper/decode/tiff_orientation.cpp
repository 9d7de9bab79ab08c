/*
 * Walks the first image directory of a TIFF, classic or BigTIFF, and overwrites its Orientation
 * entries in a copy of the same length, so no offset in the file moves. The signature check must
 * come first: the byte order is taken from the first byte, and reads check no bounds themselves. A
 * directory without the tag gets none added.
 */
#include "text_recognition/engines/helper/decode/tiff_orientation.h"

namespace quistra::engines {
namespace {

// Reads and writes the unsigned integers of a TIFF in its own byte order.
class TiffBytes {
 public:
  explicit TiffBytes(std::vector<std::uint8_t>& bytes) : bytes_(bytes), little_(bytes[0] == 'I') {}

  // Subtracts instead of adding offset and length, so a huge 64-bit offset from the file cannot
  // wrap round and pass.
  bool has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }

  std::uint64_t read(std::uint64_t offset, int length) const {
    std::uint64_t value = 0;
    for (int i = 0; i < length; ++i) {
      // The most significant byte comes first: little-endian 2A 00 is taken as 00, then 2A, giving
      // 42.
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

constexpr std::uint64_t kOrientationTag = 274;
constexpr std::uint64_t kShortType = 3;
constexpr std::uint64_t kTopLeft = 1;

}  // namespace

std::vector<std::uint8_t> tiffWithStoredOrientation(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  if (!isTiff(bytes)) return copy;
  TiffBytes tiff(copy);
  const bool big = tiff.read(2, 2) == 43;  // BigTIFF: 64-bit offsets and counts
  const int offsetSize = big ? 8 : 4;
  // The signature check vouches for 8 bytes only, and BigTIFF keeps its directory offset in bytes
  // 8 to 15.
  if (big && !tiff.has(8, 8)) return copy;
  const std::uint64_t directory = big ? tiff.read(8, 8) : tiff.read(4, 4);
  const int countSize = big ? 8 : 2;
  const std::uint64_t entrySize = big ? 20 : 12;
  if (!tiff.has(directory, countSize)) return copy;
  const std::uint64_t entries = tiff.read(directory, countSize);
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t entry = directory + countSize + i * entrySize;
    // Also bounds the loop when the stated count is far larger than the file.
    if (!tiff.has(entry, entrySize)) break;
    if (tiff.read(entry, 2) != kOrientationTag) continue;
    tiff.write(entry + 2, 2, kShortType);
    tiff.write(entry + 4, offsetSize, 1);  // one value, held in the entry itself
    const std::uint64_t value = entry + 4 + offsetSize;
    // Clears the whole field first, since the two-byte value fills only its start: big-endian
    // classic ends as 00 01 00 00, little-endian as 01 00 00 00.
    tiff.write(value, offsetSize, 0);
    tiff.write(value, 2, kTopLeft);
  }
  return copy;
}

}  // namespace quistra::engines
