// Readings that are not words (icons, specks, the feet of the row above, a grid line's
// edge, misreadings with signs text hardly holds) are told from words of the page's size.
// The readings are the engine's own, from the screens of the benchmark's set.
#include "text_recognition/engines/helper/read/stray_readings.h"

#include <gtest/gtest.h>

namespace quistra::testing {
namespace {

using namespace quistra::engines;

struct Case {
  const char* text;
  float confidence;
  PixelBox box;
  std::size_t index;  // in its line
  bool stray;
  std::size_t lineWords = 3;
};

void expectCases(const PageLetters& letters, std::initializer_list<Case> cases) {
  for (const Case& k : cases) {
    const WordReading word{k.text, k.box, k.confidence};
    EXPECT_EQ(isStrayReading(word, k.index, k.lineWords, letters), k.stray) << k.text << " at " << k.index;
  }
}

// A 1x screen read at 1.5 times: letters 12 pixels tall.
TEST(StrayReadings, OnAScreensText) {
  expectCases({12, false}, {
      // A file list's icon opening its line, as tall as the letters and square, unsure.
      {"*", 79, {0, 0, 13, 13}, 0, true},
      {"+", 25, {0, 0, 13, 12}, 0, true},
      {"°", 40, {0, 0, 26, 25}, 0, true},
      // Signs of text: read surely, smaller than the letters, not square, inside a line,
      // or "#".
      {"*", 95, {0, 0, 13, 13}, 0, false},
      {"+", 60, {0, 0, 11, 11}, 0, false},
      {"*", 70, {0, 0, 6, 6}, 0, false},
      {"-", 88, {0, 0, 5, 1}, 0, false},
      {"#", 93, {0, 0, 15, 15}, 0, false},
      {"+", 60, {0, 0, 11, 11}, 2, false},
      {"Go", 60, {0, 0, 12, 12}, 0, false},
      // The feet of the row above, unsure; a word of lower-case letters is taller.
      {"uve", 41, {0, 0, 31, 6}, 1, true},
      {"uve", 90, {0, 0, 31, 6}, 1, false},
      {"use", 41, {0, 0, 31, 9}, 1, false},
      {"_", 35, {0, 0, 16, 2}, 1, false},  // a sign, not letters
      // A grid line's edge read as flat signs, tall and narrow; a real dash is flat.
      {"~—", 7, {0, 0, 7, 27}, 1, true},
      {"=", 46, {0, 0, 9, 27}, 1, true},
      {"—", 40, {0, 0, 18, 3}, 1, false},
      {"~~", 60, {0, 0, 12, 27}, 1, false},  // sure
      // Signs text hardly holds, in an unsure reading.
      {"2.1.2-5¢1", 0, {0, 0, 83, 14}, 2, true},
      {"§28.0.0-0", 42, {0, 0, 74, 14}, 0, true},
      {"21°", 34, {0, 0, 19, 14}, 0, true},
      {"21°", 80, {0, 0, 19, 14}, 0, false},
      {"«619.7", 29, {0, 0, 47, 18}, 7, false},  // a quote mark is text
      // Signs only, unsure, inside a line: the engine's guesses at a pale, blurred time
      // ("10:17" read "|)", "|", "/"); sure signs, and unsure flat ones, are text.
      {"|)", 49, {0, 0, 7, 9}, 1, true},
      {"|)", 57, {0, 0, 15, 12}, 2, true},  // a blurred frame's time, rated higher
      {"|", 54, {0, 0, 3, 4}, 3, true},
      {"#", 52, {0, 0, 11, 12}, 0, false},  // a comment's sign in a frame
      {"+", 60, {0, 0, 11, 12}, 1, false},
      {"))", 0, {0, 0, 11, 13}, 2, true},
      {">", 30, {0, 0, 6, 21}, 3, true},
      {"->", 90, {0, 0, 16, 8}, 1, false},
      {"=", 62, {0, 0, 9, 5}, 2, false},
      {"-", 35, {0, 0, 6, 2}, 4, false},
      {"--", 20, {0, 0, 12, 2}, 4, false},
      // A sidebar's icon alone on its line, read as a letter or two.
      {"A", 76, {0, 0, 45, 44}, 0, true, 1},
      {"Oo", 47, {0, 0, 23, 23}, 0, true, 1},
      {"A", 76, {0, 0, 45, 44}, 0, false, 2},  // a word of a line
      {"A", 76, {0, 0, 16, 18}, 0, false, 1},  // of the letters' size
      {"37", 94, {0, 0, 24, 24}, 0, false, 1},  // a line's number
      // Short unsure readings are words on a screen's text.
      {"1)", 15, {0, 0, 10, 12}, 2, false},
      {"KB", 0, {0, 0, 34, 18}, 3, false},
      {"", 0, {0, 0, 0, 0}, 0, false},
  });
}

// A screen-share frame read at twice: letters 8 pixels tall, and short readings rated
// under 20 are the engine's guesses at specks and smeared times.
TEST(StrayReadings, OnAFramesTinyText) {
  expectCases({8, true}, {
      {"1)", 15, {0, 0, 10, 12}, 2, true},
      {"8B", 0, {0, 0, 9, 13}, 0, true},
      {"L-3", 0, {0, 0, 35, 18}, 2, true},
      {"55", 25, {0, 0, 13, 11}, 3, false},     // rated higher
      {"sox", 19, {0, 0, 32, 13}, 1, false},    // three letters
      {"glibc", 4, {0, 0, 57, 21}, 1, false},   // a word of five letters
      {"1047", 4, {0, 0, 37, 13}, 0, false},
  });
}

// On tiny text, an unsure word goes only from an unsure line, the line rated by the
// words it keeps (the engine rated the file list's line below 50 for its icon, left out
// as a stray reading); larger text keeps them all.
TEST(StrayReadings, AFramesUnsureWordsOnUnsureLines) {
  PageReading page;
  page.lines.push_back(LineReading{24, {{"Installed", {0, 0, 70, 20}, 62}, {"pecaages", {80, 0, 150, 20}, 27}}});
  page.lines.push_back(LineReading{79, {{"-rwxr-xr-x", {0, 30, 90, 50}, 0}, {"1", {100, 30, 108, 50}, 90},
                                        {"root", {120, 30, 150, 50}, 91}, {"root", {160, 30, 190, 50}, 93}}});
  page.lines.push_back(LineReading{12, {{"Wmaevet", {0, 60, 60, 80}, 0}}});
  page.lines.push_back(LineReading{40, {{"*", {0, 90, 20, 110}, 5}, {"tokenize.py", {40, 90, 150, 108}, 45},
                                        {"3.11", {160, 90, 200, 108}, 90}}});
  const PageReading tiny = withoutStrayReadings(page, {16, true});
  ASSERT_EQ(tiny.lines.size(), 3u);
  ASSERT_EQ(tiny.lines[0].words.size(), 1u);
  EXPECT_EQ(tiny.lines[0].words[0].text, "Installed");
  EXPECT_EQ(tiny.lines[1].words.size(), 4u);
  ASSERT_EQ(tiny.lines[2].words.size(), 2u);
  EXPECT_EQ(tiny.lines[2].words[0].text, "tokenize.py");
  const PageReading larger = withoutStrayReadings(page, {16, false});
  ASSERT_EQ(larger.lines.size(), 4u);
  EXPECT_EQ(larger.lines[0].words.size(), 2u);
}

TEST(StrayReadings, UnknownLettersKeepEveryReading) {
  expectCases({0, true}, {
      {"*", 10, {0, 0, 11, 11}, 0, false},
      {"8B", 0, {0, 0, 9, 13}, 0, false},
  });
}

// Only the stray readings go; a line left without words goes with them.
TEST(StrayReadings, LeavesTheWordsOfEachLine) {
  PageReading page;
  page.width = 400;
  page.height = 60;
  page.lines.push_back(LineReading{80, {{"*", {3, 3, 16, 16}, 60}, {"textwrap.py", {22, 2, 120, 18}, 91}}});
  page.lines.push_back(LineReading{30, {{"uu", {22, 30, 63, 36}, 10}}});
  page.lines.push_back(LineReading{85, {{"def", {22, 40, 50, 52}, 96}, {"wrap(text):", {56, 40, 150, 55}, 88}}});
  const PageReading out = withoutStrayReadings(page, {12, false});
  EXPECT_EQ(out.width, 400);
  ASSERT_EQ(out.lines.size(), 2u);
  ASSERT_EQ(out.lines[0].words.size(), 1u);
  EXPECT_EQ(out.lines[0].words[0].text, "textwrap.py");
  EXPECT_EQ(out.lines[1].words.size(), 2u);
  EXPECT_EQ(withoutStrayReadings(page, {}).lines.size(), 3u);
}

// A tiny text's comma between two lower-case letters, its only one, is a full stop; on
// larger text every comma stays.
TEST(StrayReadings, ATinyTextsFullStopsReadAsCommas) {
  struct Case {
    const char* read;
    const char* word;
  } cases[] = {
      {"self,posix", "self.posix"}, {"shlex,py", "shlex.py"},
      {"pid,user,rss", "pid,user,rss"},    // a list
      {"debian/{changelog,control,rules}", "debian/{changelog,control,rules}"},
      {"first,", "first,"},                {",x", ",x"},  {"A,B", "A,B"}, {"1,5", "1,5"}, {"", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(withPeriodBetweenLetters(k.read), k.word) << k.read;

  PageReading page;
  page.lines.push_back(LineReading{80, {{"self,posix", {0, 0, 110, 21}, 59}}});
  EXPECT_EQ(withoutStrayReadings(page, {8, true}).lines[0].words[0].text, "self.posix");
  EXPECT_EQ(withoutStrayReadings(page, {12, false}).lines[0].words[0].text, "self,posix");
}

}  // namespace
}  // namespace quistra::testing
