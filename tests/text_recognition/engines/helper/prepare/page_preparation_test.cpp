// The gray page handed to the engine: dark pages flipped, photos binarized.
#include "text_recognition/engines/helper/prepare/page_preparation.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace quistra::testing {
namespace {

using namespace quistra::engines;

GrayHistogram histogramOf(std::initializer_list<std::pair<int, std::uint64_t>> counts) {
  GrayHistogram h{};
  for (auto [level, n] : counts) h[level] = n;
  return h;
}

TEST(PagePreparation, DarkPagesHaveAMedianGrayUnder110) {
  EXPECT_TRUE(isDarkPage(histogramOf({{30, 90}, {220, 10}})));    // dark editor, light text
  EXPECT_FALSE(isDarkPage(histogramOf({{250, 90}, {20, 10}})));   // document
  EXPECT_TRUE(isDarkPage(histogramOf({{109, 51}, {200, 49}})));
  EXPECT_FALSE(isDarkPage(histogramOf({{110, 51}, {0, 49}})));
  EXPECT_FALSE(isDarkPage(GrayHistogram{}));
}

TEST(PagePreparation, PhotosSpreadTheirPixelsOverManyLevels) {
  GrayHistogram photo{};
  for (int level = 40; level < 240; ++level) photo[level] = 10;  // 3 levels hold 1.5 %
  EXPECT_TRUE(isPhotoLikePage(photo));
  GrayHistogram screen = photo;
  screen[255] = 5000;  // a flat background: 71 % in one level
  EXPECT_FALSE(isPhotoLikePage(screen));
  EXPECT_FALSE(isPhotoLikePage(GrayHistogram{}));
}

PixHandle filledGray(int width, int height, l_uint32 background, l_uint32 ink) {
  PixHandle pix(pixCreate(width, height, 8));
  pixSetAllArbitrary(pix.get(), background);
  BOX* inked = boxCreate(10, 10, 20, 5);
  pixSetInRectArbitrary(pix.get(), inked, ink);
  boxDestroy(&inked);
  return pix;
}

// Flipped, and its ground stretched to white: the marks keep their share of the contrast
// (255 - 220 of 255 - 30).
TEST(PagePreparation, FlipsADarkScreenAndKeepsItsGray) {
  PixHandle dark = filledGray(100, 60, 30, 220);
  PixHandle page = preparedPage(dark.get());
  ASSERT_TRUE(page);
  ASSERT_EQ(pixGetDepth(page.get()), 8);
  l_uint32 background = 0, ink = 0;
  pixGetPixel(page.get(), 0, 0, &background);
  pixGetPixel(page.get(), 15, 12, &ink);
  EXPECT_EQ(background, 255u);
  EXPECT_EQ(ink, 40u);  // 35 * 255 / 225, rounded
}

TEST(PagePreparation, ColourAndTransparencyBecomeGrayOverWhite) {
  PixHandle rgba(pixCreate(80, 60, 32));
  pixSetSpp(rgba.get(), 4);
  pixSetAllArbitrary(rgba.get(), 0x00000000);  // transparent black
  PixHandle page = preparedPage(rgba.get());
  ASSERT_TRUE(page);
  l_uint32 value = 0;
  pixGetPixel(page.get(), 5, 5, &value);
  EXPECT_EQ(pixGetDepth(page.get()), 8);
  EXPECT_EQ(value, 255u);
}

// A transparent image is laid over a backdrop its drawn pixels stand out from: white
// text on a transparent ground (over white it would vanish) comes out as dark marks on a
// light page, like dark text on a transparent ground.
TEST(PagePreparation, ATransparentImageKeepsTheContrastOfWhatIsDrawn) {
  struct Case {
    const char* name;
    l_uint32 drawn;  // RGBA, opaque
    l_uint32 backdrop;
  } cases[] = {
      {"white text", 0xffffffff, 0x00000000},
      {"pale gray text", 0xe0e0e0ff, 0x00000000},
      {"dark text", 0x202020ff, 0xffffff00},
      {"red text", 0xd01010ff, 0xffffff00},
  };
  for (const Case& k : cases) {
    PixHandle rgba(pixCreate(200, 60, 32));
    pixSetSpp(rgba.get(), 4);
    pixSetAllArbitrary(rgba.get(), 0x00000000);  // transparent
    BOX* text = boxCreate(20, 20, 120, 16);
    pixSetInRectArbitrary(rgba.get(), text, k.drawn);
    boxDestroy(&text);
    EXPECT_EQ(backdropFor(rgba.get()), k.backdrop) << k.name;
    PixHandle page = preparedPage(rgba.get());
    ASSERT_TRUE(page) << k.name;
    l_uint32 ground = 0, mark = 0;
    pixGetPixel(page.get(), 5, 5, &ground);
    pixGetPixel(page.get(), 60, 28, &mark);
    EXPECT_GT(static_cast<int>(ground) - static_cast<int>(mark), 100) << k.name << ": ground " << ground << ", mark " << mark;
  }
}

TEST(PagePreparation, BinarizesAPhotoLikePage) {
  // A left-to-right ramp of light: no level holds many pixels.
  PixHandle ramp(pixCreate(256, 120, 8));
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 120; ++y) pixSetPixel(ramp.get(), x, y, x);
  }
  PixHandle page = preparedPage(ramp.get());
  ASSERT_TRUE(page);
  EXPECT_EQ(pixGetDepth(page.get()), 1);
  EXPECT_EQ(pixGetWidth(page.get()), 256);
  EXPECT_EQ(pixGetHeight(page.get()), 120);
}

// A photo-like page, dark overall, with marks darker (or lighter) than their
// surroundings: a ramp of light from 20 to 147 with 3-pixel strokes 60 levels off it.
PixHandle shadedPage(int offset) {
  PixHandle page(pixCreate(256, 120, 8));
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 120; ++y) {
      const int ground = 20 + x / 2;
      const bool mark = y % 12 < 3 && x % 8 < 5;
      pixSetPixel(page.get(), x, y, std::clamp(ground + (mark ? offset : 0), 0, 255));
    }
  }
  return page;
}

TEST(PagePreparation, AShadedPhotoIsFlippedOnlyWhenItsMarksAreLight) {
  struct Case {
    const char* name;
    int offset;
    bool flipped;
  } cases[] = {{"dark print in dim light", -60, false}, {"chalk on a board", +60, true}};
  for (const Case& k : cases) {
    PixHandle source = shadedPage(k.offset);
    PixHandle page = preparedPage(source.get());
    ASSERT_TRUE(page) << k.name;
    ASSERT_EQ(pixGetDepth(page.get()), 1) << k.name;
    // In the binarized page (1 = black), the marks must come out black.
    l_uint32 mark = 0, ground = 0;
    pixGetPixel(page.get(), 201, 1, &mark);
    pixGetPixel(page.get(), 201, 7, &ground);
    EXPECT_EQ(mark, 1u) << k.name << (k.flipped ? " (flipped)" : "");
    EXPECT_EQ(ground, 0u) << k.name;
  }
}

}  // namespace
}  // namespace quistra::testing
