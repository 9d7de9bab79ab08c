// Icons told from words by the reading: a lone sign, a round reading boxed as a square, a
// sign before a wide gap, and a monospace dotted zero read as a sign.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_recognition/engines/helper/read/icon_words.h"

namespace quistra::testing {
namespace {

using namespace quistra::engines;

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

// A sign nearer its text than a word's height is an icon still when it stands further
// from it than the line's spaces (a chat's channel list, a channel's title before its
// topic), or on a line of no other space; a comment's "#" one space from its words stays.
// Boxes as the engine reads them at 1.5 times: letters 15 pixels tall.
TEST(IconWords, ASignFurtherFromItsTextThanTheSpacesOpensNoLine) {
  struct Case {
    const char* what;
    std::vector<WordReading> line;
    bool dropped;
  } cases[] = {
      {"a channel's sign before its name",
       {{"#", {25, 132, 40, 147}}, {"bash", {55, 130, 99, 146}}}, true},
      {"before its name and its count",
       {{"#", {25, 201, 40, 216}}, {"curl", {54, 199, 89, 215}}, {"13", {230, 201, 246, 214}}}, true},
      {"a title before its topic",
       {{"#", {421, 31, 441, 51}}, {"glibc", {461, 31, 524, 54}}, {"Uploads,", {532, 33, 614, 52}},
        {"patches", {622, 33, 697, 52}}, {"and", {705, 33, 739, 48}}},
       true},
      {"a comment a space from its words, spaced alike",
       {{"#", {10, 10, 22, 24}}, {"some", {35, 10, 80, 24}}, {"words", {92, 10, 149, 24}},
        {"here", {161, 10, 200, 24}}},
       false},
      {"a space away", {{"#", {25, 132, 37, 147}}, {"bash", {45, 130, 89, 146}}}, false},
  };
  for (const Case& k : cases) {
    PageReading page;
    page.lines.push_back(LineReading{80, k.line});
    const PageReading out = withoutLeadingIcons(page);
    ASSERT_EQ(out.lines.size(), 1u) << k.what;
    EXPECT_EQ(out.lines[0].words.size(), k.line.size() - (k.dropped ? 1 : 0)) << k.what;
    EXPECT_EQ(out.lines[0].words.back().text, k.line.back().text) << k.what;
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
