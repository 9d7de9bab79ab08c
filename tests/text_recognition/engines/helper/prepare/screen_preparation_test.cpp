// How a screen is prepared for the engine: the polarity of each ground, the scale for the
// letters' height, rules and bars painted over. Small drawn pages, one step each.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "tests/text_recognition/engines/helper/drawn_pages.h"
#include "text_recognition/engines/helper/prepare/ground_map.h"
#include "text_recognition/engines/helper/prepare/page_marks.h"
#include "text_recognition/engines/helper/prepare/text_size.h"

namespace quistra::testing {
namespace {

using namespace quistra::engines;

// A dark sidebar with light items beside white content with dark text, a mid-gray
// button with white text on it, and a white frame drawn big on a dark slide: every
// ground comes out white and every mark dark, whichever way round it was drawn.
TEST(GroundMap, EveryGroundWhiteAndItsMarksDark) {
  PixHandle page = grayPage(600, 300, 245);
  fill(page.get(), 0, 0, 150, 300, 40);          // the sidebar
  letters(page.get(), 20, 40, 8, 210);           // its items
  letters(page.get(), 20, 80, 6, 210);
  letters(page.get(), 180, 40, 20, 30);          // the content's text
  fill(page.get(), 200, 120, 140, 60, 140);      // a button
  letters(page.get(), 220, 145, 8, 255);         // its white label
  fill(page.get(), 380, 120, 200, 160, 25);      // a dark slide...
  for (const auto [x, y, w, h] : {std::array{410, 150, 120, 10}, std::array{410, 240, 120, 10},
                                  std::array{410, 150, 10, 100}, std::array{520, 150, 10, 100}}) {
    fill(page.get(), x, y, w, h, 250);           // ...with a letter 100 pixels tall, strokes of 10
  }
  GroundSummary summary;
  PixHandle out = groundNormalizedPage(page.get(), &summary);
  ASSERT_TRUE(out);
  EXPECT_GE(summary.grounds, 4);
  // The sidebar, the button, the slide, and the inside of the big letter (dark, as wide
  // as a ground), each with lighter marks.
  EXPECT_EQ(summary.flippedGrounds, 4);
  struct Point {
    const char* what;
    int x, y;
    bool mark;
  } points[] = {
      {"sidebar", 80, 200, false},      {"sidebar item", 20, 44, true},  {"second item", 29, 84, true},
      {"content", 400, 20, false},      {"content text", 180, 44, true}, {"button", 320, 170, false},
      {"button label", 220, 150, true}, {"slide", 400, 130, false},      {"big letter", 415, 200, true},
      {"big letter's inside", 470, 200, false},
  };
  for (const Point& p : points) {
    const int level = levelAt(out.get(), p.x, p.y);
    if (p.mark) {
      EXPECT_LE(level, 60) << p.what;
    } else {
      EXPECT_GE(level, 250) << p.what;
    }
  }
  // The sidebar's edge is no line of its own.
  for (int y = 10; y < 290; y += 20) EXPECT_GE(levelAt(out.get(), 150, y), 250) << "edge at y " << y;
}

TEST(GroundMap, APageWithoutGroundsIsFlippedByItsMedian) {
  // Stripes two pixels wide: nothing is flat.
  PixHandle page = grayPage(64, 64, 0);
  for (int x = 0; x < 64; ++x) {
    for (int y = 0; y < 64; ++y) pixSetPixel(page.get(), x, y, (x / 2) % 2 ? 20 : 90);
  }
  GroundSummary summary;
  PixHandle out = groundNormalizedPage(page.get(), &summary);
  ASSERT_TRUE(out);
  EXPECT_EQ(summary.grounds, 0);
  EXPECT_EQ(levelAt(out.get(), 0, 0), 255 - 90);
  EXPECT_EQ(groundNormalizedPage(nullptr), nullptr);
}

// Odd sides leave a last column and row that no 2 x 2 block of the half-resolution map
// covers whole; they are the ground's all the same. A dark ground with light marks,
// up to the last column and row: every ground pixel white, the marks dark. Pages a
// pixel or two wide come back whole.
TEST(GroundMap, TheLastColumnAndRowOfAnOddPage) {
  PixHandle page = grayPage(201, 101, 40);
  letters(page.get(), 20, 40, 6, 220);
  fill(page.get(), 196, 60, 5, 10, 220);  // a mark against the right edge
  GroundSummary summary;
  PixHandle out = groundNormalizedPage(page.get(), &summary);
  ASSERT_TRUE(out);
  EXPECT_EQ(summary.flippedGrounds, 1);
  for (int y = 0; y < 101; y += 10) {
    if (y < 58 || y > 71) {
      EXPECT_GE(levelAt(out.get(), 200, y), 250) << "last column at y " << y;
    }
  }
  for (int x = 0; x < 201; x += 10) EXPECT_GE(levelAt(out.get(), x, 100), 250) << "last row at x " << x;
  EXPECT_LE(levelAt(out.get(), 200, 65), 60);
  EXPECT_LE(levelAt(out.get(), 20, 44), 60);
  for (const auto& [w, h] : {std::pair{1, 1}, {1, 7}, {7, 1}, {3, 2}}) {
    PixHandle small = grayPage(w, h, 200);
    PixHandle done = groundNormalizedPage(small.get());
    ASSERT_TRUE(done) << w << "x" << h;
    EXPECT_EQ(pixGetWidth(done.get()), w);
    EXPECT_EQ(pixGetHeight(done.get()), h);
  }
}

// The page is scaled to the very pixels of Leptonica's linear interpolation (the scale
// the readings were measured at), at the page's edges and corners too, with its
// resolution and text carried over: pages of odd and tiny sizes, scales up and down.
TEST(TextSize, TheScaledPageIsTheLibrarysLinearScaling) {
  struct Case {
    int width, height;
    double scale;
  } cases[] = {
      {1280, 800, 1.5}, {37, 23, 1.5}, {1, 1, 1.5}, {1, 9, 1.5}, {9, 1, 1.5}, {2, 2, 1.5},
      {101, 77, 1.25}, {64, 48, 0.75}, {33, 17, 3.0}, {50, 31, 1.37}, {640, 17, 2.0},
  };
  std::uint32_t seed = 12345;
  for (const Case& k : cases) {
    PixHandle page = grayPage(k.width, k.height, 0);
    for (int y = 0; y < k.height; ++y) {
      for (int x = 0; x < k.width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // Gradients, edges and noise.
        pixSetPixel(page.get(), x, y, ((x * 7 + y * 3) % 256 + (seed >> 24) % 40 + ((x / 5 + y / 3) % 2) * 90) % 256);
      }
    }
    pixSetResolution(page.get(), 96, 120);
    pixSetText(page.get(), "page");
    PixHandle ours = scaledPage(page.get(), k.scale);
    PixHandle library(pixScaleGrayLI(page.get(), static_cast<l_float32>(k.scale), static_cast<l_float32>(k.scale)));
    ASSERT_TRUE(ours);
    ASSERT_TRUE(library);
    const std::string what = std::to_string(k.width) + "x" + std::to_string(k.height) + " at " + std::to_string(k.scale);
    ASSERT_EQ(pixGetWidth(ours.get()), pixGetWidth(library.get())) << what;
    ASSERT_EQ(pixGetHeight(ours.get()), pixGetHeight(library.get())) << what;
    l_int32 same = 0;
    pixEqual(ours.get(), library.get(), &same);
    EXPECT_TRUE(same) << what;
    EXPECT_EQ(pixGetXRes(ours.get()), pixGetXRes(library.get())) << what;
    EXPECT_EQ(pixGetYRes(ours.get()), pixGetYRes(library.get())) << what;
    const char* text = pixGetText(library.get());
    EXPECT_STREQ(pixGetText(ours.get()), text) << what;
  }
}

TEST(TextSize, TheScaleForTheLettersHeight) {
  struct Case {
    int letter, width, height;
    double scale;
  } cases[] = {
      {4, 1280, 720, 2.0},     // a screen-share frame
      {5, 1280, 720, 2.0},
      {8, 1920, 1080, 1.5},    // 13-pixel UI text
      {13, 1920, 1080, 1.5},
      {14, 1920, 1080, 1.0},   // tall enough
      {40, 1920, 1080, 1.0},   // a slide's title
      {0, 1920, 1080, 1.0},    // no letters
      {8, 1440, 20000, 1.0},   // a long capture would pass kMostScaledPixels
      {4, 20000, 500, 32767.0 / 20000},   // 2x would pass 32767 pixels a side
  };
  for (const Case& k : cases) {
    EXPECT_DOUBLE_EQ(readingScale(k.letter, k.width, k.height), k.scale) << k.letter << " px in " << k.width << "x" << k.height;
  }
}

TEST(TextSize, TheMedianLetterLeavesOutDotsRulesAndBars) {
  PixHandle page = grayPage(400, 200, 255);
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; i < 10; ++i) fill(page.get(), 10 + 12 * i, 20 + 30 * row, 6, 9, 20);  // letters
  }
  for (int i = 0; i < 20; ++i) fill(page.get(), 10 + 10 * i, 120, 2, 2, 20);  // dots
  fill(page.get(), 0, 150, 400, 1, 20);    // a rule
  fill(page.get(), 10, 170, 200, 12, 20);  // a bar
  EXPECT_EQ(medianLetterHeight(page.get()), 9);
  PixHandle blank = grayPage(50, 50, 255);
  EXPECT_EQ(medianLetterHeight(blank.get()), 0);
}

// A table's faint grid and a chart's bar are painted over; letters, a thick stroke as
// tall as a title's, and a smear of small text in a frame are not.
TEST(PageMarks, RulesAndBarsGoLettersStay) {
  PixHandle page = grayPage(500, 260, 255);
  fill(page.get(), 0, 100, 500, 1, 208);    // a light gray grid line across
  fill(page.get(), 300, 0, 1, 260, 208);    // and down
  letters(page.get(), 20, 80, 8, 30);       // a row of the table
  fill(page.get(), 120, 150, 120, 10, 70);  // a bar after a number
  letters(page.get(), 20, 150, 4, 30);
  fill(page.get(), 400, 20, 10, 70, 20);    // a title's I
  // Small text smeared by a JPEG: a long run, with ink right above and below it.
  for (int x = 20; x < 220; ++x) {
    if (x % 7 != 0) fill(page.get(), x, 200, 1, 6, 120);
  }
  fill(page.get(), 20, 203, 200, 1, 60);
  const ErasedMarks erased = eraseNonTextMarks(page.get(), 9);
  EXPECT_GT(erased.rulePixels, 0);
  EXPECT_EQ(erased.bars, 1);
  EXPECT_EQ(levelAt(page.get(), 50, 100), 255);   // grid across
  EXPECT_EQ(levelAt(page.get(), 300, 50), 255);   // grid down
  EXPECT_EQ(levelAt(page.get(), 180, 155), 255);  // the bar
  EXPECT_EQ(levelAt(page.get(), 20, 84), 30);     // a letter
  EXPECT_EQ(levelAt(page.get(), 20, 154), 30);    // the number before the bar
  EXPECT_EQ(levelAt(page.get(), 405, 50), 20);    // the I
  EXPECT_EQ(levelAt(page.get(), 100, 203), 60);   // the smear
}

// Outlines drawn around letters: a badge's edge (erased, its letters kept), an empty
// checkbox (erased), and a ring as round as an O beside them (kept: a letter), at 9-pixel
// letters.
TEST(PageMarks, OutlinesAndCheckboxesErasedLettersKept) {
  PixHandle page = grayPage(600, 200, 255);
  const auto outline = [&](int x, int y, int w, int h, int level) {
    fill(page.get(), x, y, w, 1, level);
    fill(page.get(), x, y + h - 1, w, 1, level);
    fill(page.get(), x, y, 1, h, level);
    fill(page.get(), x + w - 1, y, 1, h, level);
  };
  outline(20, 20, 70, 20, 90);  // a badge
  letters(page.get(), 30, 25, 5, 30);
  outline(120, 22, 16, 16, 60);  // an empty checkbox
  letters(page.get(), 145, 25, 4, 30);
  outline(220, 22, 16, 16, 60);  // a ring: its corners empty
  for (const auto& [cx, cy] : {std::pair{220, 22}, {234, 22}, {220, 36}, {234, 36}}) fill(page.get(), cx, cy, 2, 2, 255);
  const ErasedMarks erased = eraseNonTextMarks(page.get(), 9);
  EXPECT_EQ(erased.outlines, 1);
  EXPECT_EQ(erased.checkboxes, 1);
  EXPECT_EQ(levelAt(page.get(), 20, 30), 255);    // the badge's side
  EXPECT_EQ(levelAt(page.get(), 50, 20), 255);    // its top
  EXPECT_EQ(levelAt(page.get(), 30, 28), 30);     // a letter inside it
  EXPECT_EQ(levelAt(page.get(), 120, 30), 255);   // the checkbox
  EXPECT_EQ(levelAt(page.get(), 145, 28), 30);    // the name beside it
  EXPECT_EQ(levelAt(page.get(), 220, 30), 60);    // the ring
}

}  // namespace
}  // namespace quistra::testing
