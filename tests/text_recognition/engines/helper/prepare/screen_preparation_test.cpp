// How a screen is prepared for the engine and cut up for its readers: the polarity of
// each ground, the scale for the letters' height, rules and bars painted over, the
// blocks and their shares, icons told from words. Small drawn pages, one step each.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "text_recognition/engines/helper/prepare/ground_map.h"
#include "text_recognition/engines/helper/read/icon_words.h"
#include "text_recognition/engines/helper/read/page_blocks.h"
#include "text_recognition/engines/helper/prepare/page_marks.h"
#include "text_recognition/engines/helper/prepare/text_size.h"

namespace quistra::testing {
namespace {

using namespace quistra::engines;

PixHandle grayPage(int width, int height, int level) {
  PixHandle page(pixCreate(width, height, 8));
  pixSetAllArbitrary(page.get(), static_cast<l_uint32>(level));
  return page;
}

void fill(PIX* page, int x, int y, int w, int h, int level) {
  BOX* box = boxCreate(x, y, w, h);
  pixSetInRectArbitrary(page, box, static_cast<l_uint32>(level));
  boxDestroy(&box);
}

int levelAt(PIX* page, int x, int y) {
  l_uint32 value = 0;
  pixGetPixel(page, x, y, &value);
  return static_cast<int>(value);
}

// Strokes of a few "letters" 9 pixels tall in a row from (x, y).
void letters(PIX* page, int x, int y, int count, int level) {
  for (int i = 0; i < count; ++i) {
    fill(page, x + 9 * i, y, 2, 9, level);
    fill(page, x + 9 * i, y + 7, 6, 2, level);
  }
}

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
// checkbox (erased), and a ring as round as an O beside them (kept: a letter); a dark
// bar holding a light line (inverted: its letters dark on white); all at 9-pixel letters.
TEST(PageMarks, OutlinesAndCheckboxesErasedAndInverseBarsInverted) {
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
  fill(page.get(), 20, 100, 220, 18, 40);  // a dark status line with light letters
  letters(page.get(), 30, 104, 12, 230);
  const ErasedMarks erased = eraseNonTextMarks(page.get(), 9);
  EXPECT_EQ(erased.outlines, 1);
  EXPECT_EQ(erased.checkboxes, 1);
  EXPECT_EQ(erased.inverseBars, 1);
  EXPECT_EQ(levelAt(page.get(), 20, 30), 255);    // the badge's side
  EXPECT_EQ(levelAt(page.get(), 50, 20), 255);    // its top
  EXPECT_EQ(levelAt(page.get(), 30, 28), 30);     // a letter inside it
  EXPECT_EQ(levelAt(page.get(), 120, 30), 255);   // the checkbox
  EXPECT_EQ(levelAt(page.get(), 145, 28), 30);    // the name beside it
  EXPECT_EQ(levelAt(page.get(), 220, 30), 60);    // the ring
  EXPECT_EQ(levelAt(page.get(), 25, 102), 215);   // the bar, light now
  EXPECT_EQ(levelAt(page.get(), 30, 106), 25);    // a letter on it, dark now
}

// Every ink pixel of a page in exactly one block.
void expectBlocksHoldAllInk(PIX* page, const std::vector<Block>& blocks) {
  for (int y = 0; y < pixGetHeight(page); ++y) {
    for (int x = 0; x < pixGetWidth(page); ++x) {
      if (levelAt(page, x, y) >= 200) continue;
      const auto holding = std::count_if(blocks.begin(), blocks.end(), [&](const Block& b) {
        return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
      });
      ASSERT_EQ(holding, 1) << "ink at " << x << "," << y;
    }
  }
}

// A sidebar list beside the content: never one block across both, so that the engine
// never reads a sidebar item and a content line as one line.
TEST(PageBlocks, ASidebarAndItsContentAreBlocksApart) {
  PixHandle page = grayPage(600, 300, 255);
  for (int i = 0; i < 6; ++i) letters(page.get(), 20, 30 + 40 * i, 7, 40);        // the sidebar's items
  for (int i = 0; i < 12; ++i) letters(page.get(), 200, 25 + 20 * i, 40, 40);     // the content's lines
  const std::vector<Block> blocks = pageBlocks(page.get(), 9, 1);
  ASSERT_GE(blocks.size(), 2u);
  for (const Block& b : blocks) EXPECT_TRUE(b.right <= 100 || b.left >= 200) << b.left << ".." << b.right;
  expectBlocksHoldAllInk(page.get(), blocks);

  // For four readers the content, most of the ink, is cut between its lines.
  const std::vector<Block> forFour = pageBlocks(page.get(), 9, 4);
  EXPECT_GT(forFour.size(), blocks.size());
  expectBlocksHoldAllInk(page.get(), forFour);
  const std::vector<std::vector<Block>> shares = sharedBlocks(forFour, 4);
  ASSERT_EQ(shares.size(), 4u);
  std::vector<std::uint64_t> ink;
  for (const auto& share : shares) {
    ink.push_back(std::accumulate(share.begin(), share.end(), std::uint64_t{0},
                                  [](std::uint64_t sum, const Block& b) { return sum + b.ink; }));
  }
  EXPECT_LE(*std::max_element(ink.begin(), ink.end()), 2 * *std::min_element(ink.begin(), ink.end()));
}

TEST(PageBlocks, ABlankPageHasNoBlocksAndShares) {
  PixHandle blank = grayPage(100, 100, 255);
  EXPECT_TRUE(pageBlocks(blank.get(), 9, 4).empty());
  EXPECT_TRUE(sharedBlocks({}, 4).empty());
  // Never more shares than blocks.
  EXPECT_EQ(sharedBlocks({Block{0, 0, 10, 10, 5}}, 4).size(), 1u);
}

TEST(PageBlocks, ReadersForThePageSize) {
  EXPECT_EQ(readersFor(640, 260, 15), 1);     // a small screenshot: the helper alone
  EXPECT_EQ(readersFor(1920, 1080, 15), 2);
  EXPECT_EQ(readersFor(2880, 1620, 15), 4);   // 1920 x 1080 at 1.5
  EXPECT_EQ(readersFor(2880, 1620, 2), 2);    // never more than the processors
  EXPECT_EQ(readersFor(10000, 10000, 15), kMostReaders);
  EXPECT_EQ(readersFor(0, 0, 15), 1);
}

TEST(IconWords, ALoneSignRatedBelowSureIsAnIcon) {
  struct Case {
    const char* text;
    float confidence;
    bool icon;
  } cases[] = {
      {"@", 60, true},         {"©", 90, true},   {"®@", 40, true},   {"»®", 70, true},
      {"@", 96, false},        // the engine is sure
      {"°", 40, false},        // a degree sign opens lines of text
      {"a@b.org", 40, false},  {"©2024", 50, false}, {"#", 30, false}, {"O", 20, false}, {"", 10, false},
  };
  for (const Case& k : cases) EXPECT_EQ(isIconWord(k.text, k.confidence, PixelBox{0, 0, 7, 12}), k.icon) << k.text;
}

// Whatever the engine's confidence, a round reading boxed as a square is an icon: no O
// or 0 is as wide as it is tall.
TEST(IconWords, ARoundReadingBoxedAsASquareIsAnIcon) {
  struct Case {
    const char* text;
    PixelBox box;
    bool icon;
  } cases[] = {
      {"O", {12, 12, 38, 38}, true},   // a radio button, 26 x 26
      {"0", {14, 14, 28, 28}, true},   // a checkbox
      {"o", {0, 0, 24, 23}, true},
      {"O", {0, 0, 19, 24}, false},    // the letter
      {"0", {0, 0, 8, 13}, false},     // the digit
      {"O", {0, 0, 6, 6}, false},      // too small to tell
      {"°", {0, 0, 9, 9}, false},      // a degree sign is text
      {"OK", {0, 0, 24, 24}, false},
  };
  for (const Case& k : cases) EXPECT_EQ(isIconWord(k.text, 99, k.box), k.icon) << k.text;
}

// A sign or two opening a line before a gap of a word's height is an icon; a sign a
// space away from its text, a word, or a sign alone on its line stays.
TEST(IconWords, ASignBeforeAWideGapOpensNoLine) {
  struct Case {
    const char* first;
    PixelBox firstBox;
    bool dropped;
  } cases[] = {
      {"&", {16, 22, 28, 35}, true},    // a gear, 16 pixels before its 13-pixel item
      {"=", {16, 62, 28, 71}, true},    // an envelope
      {"★", {16, 62, 29, 71}, true},
      {"*", {34, 22, 40, 30}, false},   // "* required": a space away
      {"-", {38, 26, 42, 28}, false},
      {"Go", {16, 22, 28, 35}, false},  // a word
      {"@x", {16, 22, 28, 35}, false},
  };
  for (const Case& k : cases) {
    PageReading page;
    page.lines.push_back(LineReading{80, {{k.first, k.firstBox}, {"Settings", {44, 22, 97, 35}}}});
    page.lines.push_back(LineReading{80, {{k.first, k.firstBox}}});  // alone on its line
    const PageReading out = withoutLeadingIcons(page);
    EXPECT_EQ(out.lines[0].words.size(), k.dropped ? 1u : 2u) << k.first;
    EXPECT_EQ(out.lines[0].words.back().text, "Settings") << k.first;
    EXPECT_EQ(out.lines[1].words.size(), 1u) << k.first;
  }
}

// A monospace zero with a dot inside, read as a narrow "©" or "@" between numbers (the
// NI column of `ps`), is a 0; a round sign as wide as tall, or not between numbers (a
// status dot before a name), is not.
TEST(IconWords, ADottedZeroBetweenNumbersIsAZero) {
  struct Case {
    std::vector<WordReading> line;
    std::vector<std::string> read;
  } cases[] = {
      {{{"19", {0, 0, 16, 15}}, {"©", {26, 0, 34, 15}}, {"502088", {44, 0, 92, 15}}}, {"19", "0", "502088"}},
      {{{"19", {0, 0, 16, 15}}, {"@", {26, 0, 34, 15}}, {"R", {44, 0, 52, 15}}}, {"19", "@", "R"}},
      {{{"19", {0, 0, 16, 15}}, {"©", {26, 0, 40, 15}}, {"502088", {44, 0, 92, 15}}}, {"19", "©", "502088"}},
      {{{"©", {0, 0, 8, 15}}, {"12", {26, 0, 40, 15}}}, {"©", "12"}},
      {{{"19", {0, 0, 16, 15}}, {"©x", {26, 0, 34, 15}}, {"5", {44, 0, 52, 15}}}, {"19", "©x", "5"}},
  };
  for (Case& k : cases) {
    const std::vector<bool> zeros = readZeros(k.line);
    std::vector<std::string> read;
    for (std::size_t i = 0; i < k.line.size(); ++i) {
      read.push_back(k.line[i].text);
      EXPECT_EQ(zeros[i], k.line[i].text == "0");
    }
    EXPECT_EQ(read, k.read);
  }
}

}  // namespace
}  // namespace quistra::testing
