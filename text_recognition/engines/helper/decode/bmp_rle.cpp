/*
 * Turns a run-length BMP into a newly built uncompressed one. The header is parsed and checked
 * first, and the output is sized from its width and height alone, never from the encoded data. The
 * codes are then interpreted one by one and move a cursor over the output's pixel area; the
 * cursor's owner drops every pixel that falls outside the image, so the interpreter need not check
 * positions.
 */
#include "text_recognition/engines/helper/decode/bmp_rle.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "text_recognition/engines/protocol/image_limits.h"

namespace quistra::engines {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER; later versions are longer
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
// The output always has the full 256 entries, so any index byte has a colour.
constexpr std::size_t kPaletteEntries = 256;
// Resolutions beyond this (pixels a metre) are written as unknown.
constexpr std::int32_t kMaxResolution = 1'000'000;

// Little-endian, with no bounds check: the caller ensures four bytes at `at`. The top byte is
// widened first, since shifting it as an int could reach the sign bit.
std::uint32_t u32At(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t u16At(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::int32_t i32At(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(u32At(b, at));
}

void putU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void putU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

struct Header {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t compression = 0;
  std::uint16_t bitsPerPixel = 0;
  std::uint32_t infoSize = 0;
  std::uint32_t dataOffset = 0;
  std::uint32_t dataSize = 0;
  std::uint32_t coloursUsed = 0;
  std::int32_t xResolution = 0;
  std::int32_t yResolution = 0;
};

bool readHeader(std::span<const std::uint8_t> bytes, Header& h) {
  // These 54 bytes cover every fixed offset read below, the last being 46 to 49, and keep the
  // subtraction in the infoSize check from wrapping.
  if (bytes.size() < kFileHeaderSize + kInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') return false;
  h.dataOffset = u32At(bytes, 10);
  h.infoSize = u32At(bytes, 14);
  // This bound also keeps the palette's start within the file, which uncompressedBmp relies on.
  if (h.infoSize < kInfoHeaderSize || h.infoSize > bytes.size() - kFileHeaderSize) return false;
  h.width = i32At(bytes, 18);
  h.height = i32At(bytes, 22);
  h.bitsPerPixel = u16At(bytes, 28);
  h.compression = u32At(bytes, 30);
  h.dataSize = u32At(bytes, 34);
  h.xResolution = i32At(bytes, 38);
  h.yResolution = i32At(bytes, 42);
  h.coloursUsed = u32At(bytes, 46);
  return (h.compression == kRle8 && h.bitsPerPixel == 8) || (h.compression == kRle4 && h.bitsPerPixel == 4);
}

// Writes the decoded indices of rows bottom-up into `pixels` (one byte a pixel, rows of
// `stride` bytes, the bottom row first, as the BMP stores them).
class RowWriter {
 public:
  RowWriter(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::size_t stride)
      : pixels_(pixels), width_(width), height_(height), stride_(stride) {}

  bool done() const { return y_ >= height_; }
  // Ignored once the cursor has passed the last row. Long rows do not wrap: x_ keeps growing until
  // endOfLine resets it.
  void put(std::uint8_t index) {
    if (done()) return;
    if (x_ < width_) pixels_[static_cast<std::size_t>(y_) * stride_ + static_cast<std::size_t>(x_)] = index;
    ++x_;  // past the row's end: cut
  }
  void endOfLine() {
    x_ = 0;
    ++y_;
  }
  // Moves forward only, and the skipped pixels keep the value the buffer was filled with.
  void delta(std::uint8_t right, std::uint8_t up) {
    x_ += right;
    y_ += up;
  }

 private:
  std::uint8_t* pixels_;
  std::int64_t width_;
  std::int64_t height_;
  std::size_t stride_;
  std::int64_t x_ = 0;
  std::int64_t y_ = 0;
};

// Reads two-byte codes: a non-zero first byte is a run length, a zero one makes the second byte an
// escape. Data that stops in the middle of a code ends the expansion and keeps the pixels set so
// far.
void expand(std::span<const std::uint8_t> data, bool fourBit, RowWriter& rows) {
  std::size_t at = 0;
  while (at + 2 <= data.size() && !rows.done()) {
    const std::uint8_t count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {  // a run: the index (RLE8) or the two alternating nibbles (RLE4)
      // In RLE4 the high nibble comes first: the bytes 05 12 give the indices 1, 2, 1, 2, 1.
      for (int i = 0; i < count; ++i) rows.put(fourBit ? (i % 2 == 0 ? value >> 4 : value & 0x0f) : value);
      continue;
    }
    if (value == 0) {
      rows.endOfLine();
    } else if (value == 1) {
      return;  // the end of the bitmap
    } else if (value == 2) {
      if (at + 2 > data.size()) return;
      rows.delta(data[at], data[at + 1]);
      at += 2;
    } else {  // absolute: `value` pixels as they are, padded to a 16-bit boundary
      // Five RLE4 pixels take 3 bytes, and a padding byte makes the step 4; five RLE8 pixels take
      // 5 bytes and step 6.
      const std::size_t bytes = fourBit ? (value + 1u) / 2u : value;
      if (at + bytes > data.size()) return;
      for (int i = 0; i < value; ++i) {
        rows.put(fourBit ? (i % 2 == 0 ? data[at + i / 2] >> 4 : data[at + i / 2] & 0x0f) : data[at + i]);
      }
      at += bytes + (bytes % 2);
    }
  }
}

}  // namespace

bool isRunLengthBmp(std::span<const std::uint8_t> bytes) {
  Header header;
  return readHeader(bytes, header);
}

std::vector<std::uint8_t> uncompressedBmp(std::span<const std::uint8_t> bytes) {
  Header h;
  // The limits are checked before the sizes are used to allocate the output.
  if (!readHeader(bytes, h) || !fitsImageLimits(h.width, h.height)) return {};
  // The palette lies between the headers and the pixels.
  const std::size_t paletteStart = kFileHeaderSize + h.infoSize;
  // Clamped to lie between the palette's start and the file's end, so the subtraction below cannot
  // wrap. A data offset inside the headers leaves no room for colours and is refused.
  const std::size_t paletteEnd = std::min<std::size_t>(std::max<std::size_t>(h.dataOffset, paletteStart), bytes.size());
  const std::size_t declared = h.coloursUsed != 0 ? h.coloursUsed : (std::size_t{1} << h.bitsPerPixel);
  // Takes the smallest of what is declared, what the output holds and what the file has room for,
  // at 4 bytes an entry. With a 40-byte info header and pixels at 118, that room is 64 bytes, or
  // 16 colours.
  const std::size_t colours = std::min({declared, kPaletteEntries, (paletteEnd - paletteStart) / 4});
  if (colours == 0 || h.dataOffset > bytes.size()) return {};
  std::span<const std::uint8_t> data = bytes.subspan(h.dataOffset);
  // A declared size of zero, or one beyond the file's end, means all the bytes that are left.
  if (h.dataSize != 0 && h.dataSize < data.size()) data = data.first(h.dataSize);

  // Rows are padded to a multiple of 4 bytes: a width of 5 gives a stride of 8.
  const std::size_t stride = (static_cast<std::size_t>(h.width) + 3) / 4 * 4;
  const std::size_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + 4 * kPaletteEntries;
  const std::size_t imageSize = stride * static_cast<std::size_t>(h.height);
  // The zero fill makes unset pixels colour 0 and unused palette entries black.
  std::vector<std::uint8_t> out(pixelOffset + imageSize, 0);
  out[0] = 'B';
  out[1] = 'M';
  putU32(out, 2, static_cast<std::uint32_t>(out.size()));
  putU32(out, 10, static_cast<std::uint32_t>(pixelOffset));
  putU32(out, 14, kInfoHeaderSize);
  putU32(out, 18, static_cast<std::uint32_t>(h.width));
  putU32(out, 22, static_cast<std::uint32_t>(h.height));
  putU16(out, 26, 1);  // planes
  putU16(out, 28, 8);
  putU32(out, 30, 0);  // uncompressed
  putU32(out, 34, static_cast<std::uint32_t>(imageSize));
  const auto resolution = [](std::int32_t r) { return r >= 0 && r <= kMaxResolution ? r : 0; };
  putU32(out, 38, static_cast<std::uint32_t>(resolution(h.xResolution)));
  putU32(out, 42, static_cast<std::uint32_t>(resolution(h.yResolution)));
  putU32(out, 46, kPaletteEntries);
  putU32(out, 50, 0);
  std::memcpy(out.data() + kFileHeaderSize + kInfoHeaderSize, bytes.data() + paletteStart, 4 * colours);

  RowWriter rows(out.data() + pixelOffset, h.width, h.height, stride);
  expand(data, h.compression == kRle4, rows);
  return out;
}

}  // namespace quistra::engines
