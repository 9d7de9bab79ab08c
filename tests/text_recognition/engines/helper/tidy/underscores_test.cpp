// An underscore the engine read as a space is told by the ink in the gap between two
// words: one thin stroke at the foot of the line, across the gap, and bare under the
// letters beside it. A space, an underline, a hyphen and a faraway column stay apart.
#include "text_recognition/engines/helper/tidy/underscores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quistra::testing {
namespace {

using namespace quistra::engines;

constexpr int kLetterHeight = 12;

// A stroke of ink, [left, right) x [top, bottom), at a gray level.
struct Stroke {
  int left, top, right, bottom, level = 0;
};

// A white page with words of "letters" (standing strokes 3 wide, 6 apart, from y = 10 to
// the baseline at 27) at the given spans, and the extra strokes drawn over it; the
// line as the engine boxes its words.
struct Drawn {
  PixHandle page;
  LineReading line;
};

Drawn lineOf(const std::vector<std::pair<int, int>>& words, const std::vector<Stroke>& strokes) {
  PixHandle page(pixCreate(400, 60, 8));
  pixSetAll(page.get());
  const auto draw = [&](const Stroke& s) {
    BOX* box = boxCreate(s.left, s.top, s.right - s.left, s.bottom - s.top);
    pixSetInRectArbitrary(page.get(), box, static_cast<l_uint32>(s.level));
    boxDestroy(&box);
  };
  LineReading line{90, {}};
  int n = 0;
  for (const auto& [left, right] : words) {
    for (int x = left; x + 3 <= right; x += 6) draw({x, 10, x + 3, 27});
    line.words.push_back(WordReading{"w" + std::to_string(n++), PixelBox{left, 10, right, 27}, 90.0f - n});
  }
  for (const Stroke& s : strokes) draw(s);
  return {std::move(page), std::move(line)};
}

std::vector<std::string> textsOf(const PageReading& reading) {
  std::vector<std::string> texts;
  for (const LineReading& line : reading.lines) {
    for (const WordReading& word : line.words) texts.push_back(word.text);
  }
  return texts;
}

TEST(Underscores, TheGapsInkTellsAnUnderscoreFromASpace) {
  struct Case {
    const char* what;
    std::vector<Stroke> strokes;
    bool joined;
  } cases[] = {
      {"an underscore under the baseline", {{78, 27, 93, 28}}, true},
      {"a scaled underscore, light gray and two rows", {{78, 27, 93, 29, 190}}, true},
      {"a space", {}, false},
      {"an underline, under the letters too", {{20, 27, 140, 28}}, false},
      {"a hyphen, in the middle of the line", {{80, 18, 91, 20}}, false},
      {"a stroke too thick for an underscore", {{80, 22, 91, 28}}, false},
      {"a stroke across a third of the gap", {{80, 27, 84, 28}}, false},
  };
  for (const Case& k : cases) {
    Drawn d = lineOf({{20, 80}, {92, 140}}, k.strokes);
    EXPECT_EQ(underscoreBetween(d.page.get(), d.line.words[0].box, d.line.words[1].box, kLetterHeight), k.joined)
        << k.what;
  }
  // Columns far apart, a rule under both: not one word.
  Drawn far = lineOf({{20, 80}, {200, 260}}, {{78, 27, 202, 28}});
  EXPECT_FALSE(underscoreBetween(far.page.get(), far.line.words[0].box, far.line.words[1].box, kLetterHeight));
  // An unknown letter height, or a binarized page: nothing is joined.
  Drawn d = lineOf({{20, 80}, {92, 140}}, {{78, 27, 93, 28}});
  EXPECT_FALSE(underscoreBetween(d.page.get(), d.line.words[0].box, d.line.words[1].box, 0));
  PixHandle binary(pixConvertTo1(d.page.get(), 128));
  EXPECT_FALSE(underscoreBetween(binary.get(), d.line.words[0].box, d.line.words[1].box, kLetterHeight));
}

// "break long words" with underscores in both gaps is one word, its box the three
// boxes, its rating the lowest; a word after a space stays apart.
TEST(Underscores, WordsJoinedAcrossEveryUnderscoreOfTheLine) {
  Drawn d = lineOf({{20, 80}, {92, 140}, {152, 200}, {212, 260}}, {{78, 27, 93, 28}, {138, 27, 153, 28}});
  PageReading page;
  page.lines.push_back(d.line);
  page.lines.push_back(LineReading{80, {WordReading{"alone", PixelBox{20, 40, 60, 52}, 80}}});
  const PageReading out = withUnderscoresRead(page, d.page.get(), kLetterHeight);
  EXPECT_EQ(textsOf(out), (std::vector<std::string>{"w0_w1_w2", "w3", "alone"}));
  const WordReading& joined = out.lines[0].words[0];
  EXPECT_EQ(joined.box.left, 20);
  EXPECT_EQ(joined.box.right, 200);
  EXPECT_EQ(joined.box.top, 10);
  EXPECT_EQ(joined.box.bottom, 27);
  EXPECT_FLOAT_EQ(joined.confidence, d.line.words[2].confidence);
}

// A white page with the letters of "abc" (blocks 8 wide, 4 apart, from y = 10 to the
// baseline at 26: letters from x = 40 to 72, about 11 pixels each) and strokes drawn
// over it.
PixHandle abcWith(const std::vector<Stroke>& strokes) {
  PixHandle page(pixCreate(200, 60, 8));
  pixSetAll(page.get());
  std::vector<Stroke> all = strokes;
  for (int i = 0; i < 3; ++i) all.push_back({40 + 12 * i, 10, 48 + 12 * i, 27});
  for (const Stroke& s : all) {
    BOX* box = boxCreate(s.left, s.top, s.right - s.left, s.bottom - s.top);
    pixSetInRectArbitrary(page.get(), box, static_cast<l_uint32>(s.level));
    boxDestroy(&box);
  }
  return page;
}

// The strokes at a word's ends count as many underscores as letter widths they span,
// never fewer than the engine read; an underline, a stroke apart from the letters and a
// stroke that runs on into the neighbour's box add none.
TEST(Underscores, TheUnderscoresAtAWordsEndsAreCounted) {
  struct Case {
    const char* what;
    std::vector<Stroke> strokes;
    const char* read;
    PixelBox box;
    int leftLimit;
    const char* text;
    int left;
  } cases[] = {
      {"two before, read as one", {{16, 27, 38, 28}}, "_abc", {16, 10, 72, 28}, 0, "__abc", 16},
      {"one before, outside the box", {{28, 27, 38, 28}}, "abc", {40, 10, 72, 27}, 0, "_abc", 28},
      {"two after", {{74, 27, 96, 28}}, "abc", {40, 10, 72, 27}, 0, "abc__", 40},
      {"an underline", {{36, 27, 76, 28}}, "abc", {36, 10, 76, 28}, 0, "abc", 36},
      {"a stroke a space away", {{14, 27, 30, 28}}, "abc", {40, 10, 72, 27}, 0, "abc", 40},
      {"a stroke into the neighbour's box", {{16, 27, 38, 28}}, "abc", {40, 10, 72, 27}, 24, "abc", 40},
      {"more read than drawn", {{28, 27, 38, 28}}, "__abc", {28, 10, 72, 28}, 0, "__abc", 28},
      {"no stroke", {}, "abc_", {40, 10, 72, 27}, 0, "abc_", 40},
      // A full stop after the last letter's hook at the foot, both read with the word.
      {"a full stop", {{72, 24, 82, 27}}, "abc.", {40, 10, 82, 27}, 0, "abc.", 40},
      {"a full stop before", {{30, 24, 40, 27}}, ".abc", {30, 10, 72, 27}, 0, ".abc", 30},
      {"a stroke after a comma's word's other end", {{28, 27, 38, 28}}, "abc,", {40, 10, 78, 27}, 0, "_abc,", 28},
  };
  for (const Case& k : cases) {
    PixHandle page = abcWith(k.strokes);
    const int rightLimit = k.box.right + 3 * kLetterHeight;
    const WordReading out =
        withUnderscoresAtEnds(page.get(), WordReading{k.read, k.box, 70}, k.leftLimit, rightLimit, kLetterHeight);
    EXPECT_EQ(out.text, k.text) << k.what;
    EXPECT_EQ(out.box.left, k.left) << k.what;
  }
}

// A stroke counted at a word's end that reaches its neighbour, or a word of underscores
// alone that touches the next, makes one word ("by_" "store" as "by_store").
TEST(Underscores, WordsThatTouchAtAnUnderscoreAreOne) {
  PixHandle page = abcWith({{74, 27, 84, 28}, {86, 10, 94, 27}, {98, 10, 106, 27}});
  PageReading reading;
  // The engine's box of "abc" takes in the stroke: no gap is left between the words.
  reading.lines.push_back(LineReading{80, {WordReading{"abc", {40, 10, 84, 27}, 80},
                                           WordReading{"de", {86, 10, 106, 27}, 70}}});
  reading.lines.push_back(LineReading{80, {WordReading{"_", {10, 40, 18, 42}, 30},
                                           WordReading{"all_", {18, 30, 60, 42}, 60}}});
  const PageReading out = withUnderscoresRead(reading, page.get(), kLetterHeight);
  EXPECT_EQ(textsOf(out), (std::vector<std::string>{"abc_de", "_all_"}));
  EXPECT_EQ(out.lines[0].words[0].box.right, 106);
}

}  // namespace
}  // namespace quistra::testing
