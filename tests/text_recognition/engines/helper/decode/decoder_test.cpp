// Leptonica decoding from memory: the formats, the first image only, the stored
// orientation, the size limit, and silence on bad input.
#include "text_recognition/engines/helper/decode/image_decoder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/memory_file.h"
#include "text_recognition/engines/helper/decode/gif_first_image.h"
#include "text_recognition/engines/helper/decode/tiff_orientation.h"

namespace quistra::testing {
namespace {

using namespace quistra::engines;

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(QUISTRA_ENGINE_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// A small picture: a dark bar on white, in colour.
PixHandle picture() {
  PixHandle pix(pixCreate(120, 48, 32));
  pixSetAllArbitrary(pix.get(), 0xffffff00);
  BOX* bar = boxCreate(10, 10, 90, 20);
  pixSetInRectArbitrary(pix.get(), bar, 0x20406000);
  boxDestroy(&bar);
  return pix;
}

Bytes encoded(PIX* pix, l_int32 format) {
  l_uint8* data = nullptr;
  size_t size = 0;
  if (pixWriteMem(&data, &size, pix, format) != 0) return {};
  Bytes bytes(data, data + size);
  lept_free(data);
  return bytes;
}

// What the call wrote to standard error.
template <typename F>
std::string standardErrorOf(F&& call) {
  std::fflush(stderr);
  support::MemoryFile capture;
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(capture.descriptor(), STDERR_FILENO);
  call();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  return capture.contents();
}

TEST(ImageLimits, RefusesTooLongASideOrTooManyPixels) {
  struct Case {
    std::int64_t width, height;
    bool fits;
  } cases[] = {
      {1, 1, true},          {7680, 4320, true},     {8064, 6048, true},  // 8K screen, 48 MP photo
      {1440, 20000, true},   {16385, 10, true},      {32767, 1000, true},  // long captures
      {1000, 32767, true},   {32768, 10, false},     {10, 32768, false},   // Tesseract's 16-bit side
      {7072, 7071, false},   {20000, 20000, false},  {0, 100, false},
      {100, -1, false},
  };
  for (const Case& k : cases) EXPECT_EQ(fitsImageLimits(k.width, k.height), k.fits) << k.width << "x" << k.height;
}

TEST(ImageDecoder, ReadsEveryCommonFormat) {
  PixHandle source = picture();
  PixHandle gray(pixConvertRGBToLuminance(source.get()));
  struct Case {
    const char* name;
    PIX* pix;
    l_int32 format;
  } cases[] = {
      {"PNG", source.get(), IFF_PNG},          {"JPEG", source.get(), IFF_JFIF_JPEG},
      {"TIFF", source.get(), IFF_TIFF},        {"TIFF LZW", gray.get(), IFF_TIFF_LZW},
      {"TIFF ZIP", source.get(), IFF_TIFF_ZIP}, {"GIF", gray.get(), IFF_GIF},
      {"WebP", source.get(), IFF_WEBP},        {"BMP", source.get(), IFF_BMP},
      {"PNM", gray.get(), IFF_PNM},            {"JPEG 2000", source.get(), IFF_JP2},
  };
  for (const Case& k : cases) {
    const Bytes bytes = encoded(k.pix, k.format);
    ASSERT_FALSE(bytes.empty()) << k.name;
    PixHandle decoded = decodedFirstImage(bytes);
    ASSERT_TRUE(decoded) << k.name;
    EXPECT_EQ(pixGetWidth(decoded.get()), 120) << k.name;
    EXPECT_EQ(pixGetHeight(decoded.get()), 48) << k.name;
  }
}

TEST(ImageDecoder, NothingThatIsNotAnImage) {
  const Bytes png = encoded(picture().get(), IFF_PNG);
  const std::string text = "{\"image\": \"not an image\"}";
  const Bytes cases[] = {Bytes{}, Bytes(text.begin(), text.end()), Bytes(4096, 0xff), Bytes(png.begin(), png.begin() + 8)};
  for (const Bytes& bytes : cases) EXPECT_FALSE(decodedFirstImage(bytes)) << bytes.size() << " bytes";
}

TEST(ImageDecoder, BadInputWritesNothingToStandardError) {
  PixHandle source = picture();
  for (l_int32 format : {IFF_PNG, IFF_JFIF_JPEG, IFF_TIFF_ZIP, IFF_GIF, IFF_WEBP, IFF_BMP}) {
    const Bytes whole = encoded(source.get(), format);
    for (std::size_t keep : {whole.size() / 3, whole.size() * 2 / 3, whole.size() - 2}) {
      Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
      Bytes corrupt = whole;
      for (std::size_t i = keep / 2; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5a;
      EXPECT_EQ(standardErrorOf([&] { decodedFirstImage(cut); }), "") << "format " << format << ", " << keep;
      EXPECT_EQ(standardErrorOf([&] { decodedFirstImage(corrupt); }), "") << "format " << format << ", " << keep;
    }
  }
  // Standard error is back where it was afterwards.
  EXPECT_EQ(standardErrorOf([] { std::fputs("still here", stderr); }), "still here");
}

TEST(ImageDecoder, RefusesAnOversizedImageFromItsHeader) {
  const Bytes bytes = fixture("oversized.png");  // 20000 x 20000, 78 KB on disk
  ASSERT_FALSE(bytes.empty());
  l_int32 width = 0, height = 0;
  ASSERT_EQ(pixReadHeaderMem(bytes.data(), bytes.size(), nullptr, &width, &height, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(width, 20000);
  EXPECT_FALSE(decodedFirstImage(bytes));
}

TEST(ImageDecoder, ReadsOnlyTheFirstPageOfATiff) {
  const Bytes bytes = fixture("multipage.tif");
  PixHandle decoded = decodedFirstImage(bytes);
  ASSERT_TRUE(decoded);
  PixHandle first(pixReadMemTiff(bytes.data(), bytes.size(), 0));
  PixHandle second(pixReadMemTiff(bytes.data(), bytes.size(), 1));
  ASSERT_TRUE(first && second);
  l_int32 same = 0;
  pixEqual(decoded.get(), first.get(), &same);
  EXPECT_TRUE(same);
  pixEqual(decoded.get(), second.get(), &same);
  EXPECT_FALSE(same);
}

TEST(ImageDecoder, ReadsOnlyTheFirstFrameOfAGif) {
  // Its second frame declares 60000 x 60000 pixels over five bytes of data.
  const Bytes gif = fixture("animated.gif");
  PixHandle decoded = decodedFirstImage(gif);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(pixGetWidth(decoded.get()), 640);
  EXPECT_EQ(pixGetHeight(decoded.get()), 160);
  // Leptonica on the whole file reads every frame, and fails on that one.
  PixHandle whole(pixReadMem(gif.data(), gif.size()));
  EXPECT_FALSE(whole);
}

TEST(ImageDecoder, CutsAGifAfterItsFirstImage) {
  const Bytes gif = fixture("animated.gif");
  const Bytes first = gifWithFirstImageOnly(gif);
  ASSERT_LT(first.size(), gif.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end() - 1, gif.begin()));
  EXPECT_EQ(first.back(), 0x3b);
  // A single image is kept whole; a first image beyond the limits is refused.
  EXPECT_EQ(gifWithFirstImageOnly(first), first);
  Bytes huge = first;
  const std::size_t descriptor = 13 + (huge[10] & 0x80 ? 3u << ((huge[10] & 7) + 1) : 0u);
  std::size_t at = descriptor;
  while (huge[at] == 0x21) {  // past the extensions
    at += 2;
    while (huge[at] != 0) at += huge[at] + 1u;
    ++at;
  }
  ASSERT_EQ(huge[at], 0x2c);
  huge[at + 5] = huge[at + 6] = huge[at + 7] = huge[at + 8] = 0xff;  // 65535 x 65535
  EXPECT_TRUE(gifWithFirstImageOnly(huge).empty());
  // Cut short inside the first image, or not a GIF: unchanged.
  const Bytes cut(first.begin(), first.end() - 6);
  EXPECT_EQ(gifWithFirstImageOnly(cut), cut);
  const Bytes notGif = {'G', 'I', 'F', '8', '8', 'a', 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(gifWithFirstImageOnly(notGif), notGif);
}

TEST(ImageDecoder, KeepsTheStoredOrientation) {
  // Both are stored as 900 x 300 with an orientation that turns them upright at
  // 300 x 900: the stored pixels are what is decoded.
  for (const char* name : {"tiff_oriented.tif", "exif_rotated.jpg"}) {
    const Bytes bytes = fixture(name);
    PixHandle decoded = decodedFirstImage(bytes);
    ASSERT_TRUE(decoded) << name;
    EXPECT_EQ(pixGetWidth(decoded.get()), 900) << name;
    EXPECT_EQ(pixGetHeight(decoded.get()), 300) << name;
  }
  // Leptonica itself would turn the TIFF.
  const Bytes tiff = fixture("tiff_oriented.tif");
  PixHandle turned(pixReadMemTiff(tiff.data(), tiff.size(), 0));
  ASSERT_TRUE(turned);
  EXPECT_EQ(pixGetWidth(turned.get()), 300);
}

TEST(ImageDecoder, StatesTheStoredOrientationInATiffCopy) {
  const Bytes tiff = fixture("tiff_oriented.tif");
  const Bytes upright = tiffWithStoredOrientation(tiff);
  ASSERT_EQ(upright.size(), tiff.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < tiff.size(); ++i) changed += tiff[i] != upright[i];
  EXPECT_GT(changed, 0u);
  EXPECT_LE(changed, 2u);  // the value 6 became 1, nothing else
  // Not a TIFF, or a TIFF too short to hold a directory: unchanged.
  const Bytes notTiff = {'P', '5', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0};
  EXPECT_EQ(tiffWithStoredOrientation(notTiff), notTiff);
  const Bytes shortTiff(tiff.begin(), tiff.begin() + 12);
  EXPECT_EQ(tiffWithStoredOrientation(shortTiff), shortTiff);
}

// A TIFF header and a first directory of one entry, Orientation = 8, in either byte
// order, classic or BigTIFF, the value stored as SHORT or LONG.
Bytes tiffWithOrientationEntry(bool little, bool big, std::uint16_t type) {
  Bytes b;
  auto put = [&](std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * (little ? i : n - 1 - i))));
  };
  b.push_back(little ? 'I' : 'M');
  b.push_back(little ? 'I' : 'M');
  put(big ? 43 : 42, 2);
  if (big) {
    put(8, 2);  // offset size
    put(0, 2);
    put(16, 8);  // first directory
    put(1, 8);   // one entry
    put(274, 2);
    put(type, 2);
    put(1, 8);
    if (type == 3) {
      put(8, 2);
      put(0, 6);
    } else {
      put(8, 4);
      put(0, 4);
    }
    put(0, 8);  // no next directory
  } else {
    put(8, 4);
    put(1, 2);
    put(274, 2);
    put(type, 2);
    put(1, 4);
    if (type == 3) {
      put(8, 2);
      put(0, 2);
    } else {
      put(8, 4);
    }
    put(0, 4);
  }
  return b;
}

TEST(ImageDecoder, StatesTheStoredOrientationInEveryTiffLayout) {
  for (bool little : {true, false}) {
    for (bool big : {false, true}) {
      for (std::uint16_t type : {std::uint16_t{3}, std::uint16_t{4}}) {
        const Bytes upright = tiffWithStoredOrientation(tiffWithOrientationEntry(little, big, type));
        // The same file as one that stored SHORT 1 from the start.
        Bytes expected = tiffWithOrientationEntry(little, big, 3);
        const std::size_t value = big ? 16 + 8 + 12 : 8 + 2 + 8;
        expected[value + (little ? 0 : 1)] = 1;
        expected[value + (little ? 1 : 0)] = 0;
        EXPECT_EQ(upright, expected) << (little ? "II" : "MM") << (big ? " BigTIFF" : "") << " type " << type;
      }
    }
  }
}

}  // namespace
}  // namespace quistra::testing
