// Run-length-encoded BMP, expanded for Leptonica: every code of RLE8 and RLE4 (runs,
// absolute runs with their padding, end of line, delta, end of bitmap), runs cut at a
// row's end, encodings that end early, and what is refused.
#include "text_recognition/engines/helper/decode/bmp_rle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "text_recognition/engines/helper/decode/image_decoder.h"

namespace quistra::testing {
namespace {

using namespace quistra::engines;
using Bytes = std::vector<std::uint8_t>;

void putLe(Bytes& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A BMP with a BITMAPINFOHEADER, a palette of `colours` entries (entry i is gray 16 * i)
// and the encoded pixels `data`.
Bytes rleBmp(std::int32_t width, std::int32_t height, int bits, const Bytes& data, int colours = 16,
             std::uint32_t compression = 0) {
  if (compression == 0) compression = bits == 8 ? 1 : 2;
  Bytes b;
  const std::uint32_t offset = 14 + 40 + 4 * colours;
  b.push_back('B');
  b.push_back('M');
  putLe(b, offset + data.size(), 4);
  putLe(b, 0, 4);
  putLe(b, offset, 4);
  putLe(b, 40, 4);
  putLe(b, static_cast<std::uint32_t>(width), 4);
  putLe(b, static_cast<std::uint32_t>(height), 4);
  putLe(b, 1, 2);
  putLe(b, bits, 2);
  putLe(b, compression, 4);
  putLe(b, data.size(), 4);
  putLe(b, 2835, 4);
  putLe(b, 2835, 4);
  putLe(b, colours, 4);
  putLe(b, 0, 4);
  for (int i = 0; i < colours; ++i) {
    const std::uint8_t level = static_cast<std::uint8_t>(16 * i);
    b.insert(b.end(), {level, level, level, 0});
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The palette indices of a decoded image, one string of hex digits a row, top row first.
std::vector<std::string> indicesOf(PIX* pix) {
  std::vector<std::string> rows;
  for (int y = 0; y < pixGetHeight(pix); ++y) {
    std::string row;
    for (int x = 0; x < pixGetWidth(pix); ++x) {
      l_uint32 v = 0;
      pixGetPixel(pix, x, y, &v);
      row += "0123456789abcdef"[v & 15];
    }
    rows.push_back(row);
  }
  return rows;
}

struct Case {
  const char* name;
  int width, height, bits;
  Bytes data;
  std::vector<std::string> rows;  // top row first; the encoding starts at the bottom row
};

TEST(RunLengthBmp, EveryCodeOfBothEncodings) {
  const Case cases[] = {
      {"RLE8 runs and ends of line", 4, 2, 8, {4, 1, 0, 0, 2, 2, 2, 3, 0, 0, 0, 1}, {"2233", "1111"}},
      {"RLE8 absolute, odd count padded", 4, 2, 8, {0, 3, 5, 6, 7, 0, 1, 8, 0, 0, 4, 9, 0, 1}, {"9999", "5678"}},
      {"RLE8 delta right and up", 4, 3, 8, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, {"0000", "0002", "1000"}},
      {"RLE8 a run past the row's end is cut", 3, 2, 8, {5, 4, 0, 0, 1, 6, 0, 1}, {"600", "444"}},
      {"RLE8 ending early leaves colour 0", 3, 2, 8, {2, 7}, {"000", "770"}},
      {"RLE8 a delta past the last row ends it", 2, 2, 8, {1, 3, 0, 2, 0, 5, 1, 4}, {"00", "30"}},
      {"RLE4 runs alternate their two nibbles", 5, 1, 4, {5, 0x12, 0, 1}, {"12121"}},
      {"RLE4 absolute, odd counts padded", 6, 2, 4,
       {0, 3, 0xab, 0xc0, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, {"123450", "abc000"}},
      {"RLE4 delta", 3, 2, 4, {0, 2, 1, 1, 1, 0xf0, 0, 1}, {"0f0", "000"}},
  };
  for (const Case& k : cases) {
    const Bytes bmp = rleBmp(k.width, k.height, k.bits, k.data);
    ASSERT_TRUE(isRunLengthBmp(bmp)) << k.name;
    PixHandle pix = decodedFirstImage(bmp);
    ASSERT_TRUE(pix) << k.name;
    EXPECT_EQ(pixGetWidth(pix.get()), k.width) << k.name;
    EXPECT_EQ(indicesOf(pix.get()), k.rows) << k.name;
  }
}

TEST(RunLengthBmp, WhatIsRefused) {
  const Bytes runs = {2, 1, 0, 1};
  const Bytes whole = rleBmp(2, 1, 8, runs);
  struct Refusal {
    const char* name;
    Bytes bytes;
  } refusals[] = {
      {"top-down (a negative height)", rleBmp(2, -1, 8, runs)},
      {"a side beyond the limits", rleBmp(40000, 1, 8, runs)},
      {"more pixels than the limits", rleBmp(10000, 6000, 8, runs)},
      {"no palette", rleBmp(2, 1, 8, runs, 0)},
      {"RLE8 at 4 bits a pixel", rleBmp(2, 1, 4, runs, 16, 1)},
      {"cut inside its header", Bytes(whole.begin(), whole.begin() + 30)},
  };
  for (const Refusal& r : refusals) {
    EXPECT_TRUE(uncompressedBmp(r.bytes).empty()) << r.name;
    EXPECT_FALSE(decodedFirstImage(r.bytes)) << r.name;
  }
}

// ImageMagick's palette BMP of the bundled screenshot (RLE8) decodes to the screenshot,
// give or take the palette's rounding.
TEST(RunLengthBmp, ReadsImageMagicksPaletteBmp) {
  const std::string fixtures = QUISTRA_ENGINE_FIXTURES;
  const std::string bmp = support::readFile(fixtures + "/screenshot_rle8.bmp");
  const std::string png = support::readFile(fixtures + "/../../../../samples/screenshot.png");
  ASSERT_TRUE(isRunLengthBmp(Bytes(bmp.begin(), bmp.end())));
  PixHandle fromBmp = decodedFirstImage(Bytes(bmp.begin(), bmp.end()));
  PixHandle fromPng = decodedFirstImage(Bytes(png.begin(), png.end()));
  ASSERT_TRUE(fromBmp && fromPng);
  PixHandle a(pixConvertTo8(fromBmp.get(), 0)), b(pixConvertTo8(fromPng.get(), 0));
  ASSERT_EQ(pixGetWidth(a.get()), pixGetWidth(b.get()));
  ASSERT_EQ(pixGetHeight(a.get()), pixGetHeight(b.get()));
  double difference = 0;
  for (int y = 0; y < pixGetHeight(a.get()); ++y) {
    for (int x = 0; x < pixGetWidth(a.get()); ++x) {
      l_uint32 u = 0, v = 0;
      pixGetPixel(a.get(), x, y, &u);
      pixGetPixel(b.get(), x, y, &v);
      difference += std::abs(static_cast<int>(u) - static_cast<int>(v));
    }
  }
  EXPECT_LT(difference / (pixGetWidth(a.get()) * pixGetHeight(a.get())), 2.0);
}

}  // namespace
}  // namespace quistra::testing
