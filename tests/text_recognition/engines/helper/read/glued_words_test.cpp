// Words the engine glued at a narrow space, cut again where their letters' ink stands a
// space apart; words whose gaps are a font's own are left whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text_recognition/engines/helper/drawn_pages.h"
#include "text_recognition/engines/helper/read/glued_words.h"

namespace quistra::testing {
namespace {

using namespace quistra::engines;

// One letter drawn as a solid stroke: its text, where its ink starts and how wide it is.
struct Drawn {
  const char* text;
  int left;
  int width;
};

constexpr int kTop = 4, kHeight = 16;

// A line of one word drawn letter by letter on a white page, the letters boxed as drawn;
// with `icon`, a mark 14 pixels before the first letter that the engine read with it (the
// word's box and the first letter's start at the icon: a trash can before "Trash").
struct Line {
  PixHandle page = grayPage(200, 24, 255);
  std::vector<WordReading> words;
  std::vector<std::vector<ReadLetter>> letters;
};

Line drawnLine(const std::vector<Drawn>& drawn, bool icon = false) {
  Line line;
  const int iconLeft = drawn.front().left - 20;
  WordReading word{std::string(), PixelBox{icon ? iconLeft : drawn.front().left, kTop, drawn.back().left + drawn.back().width, kTop + kHeight}, 88};
  if (icon) fill(line.page.get(), iconLeft, kTop, 6, kHeight, 20);
  std::vector<ReadLetter> letters;
  for (const Drawn& d : drawn) {
    fill(line.page.get(), d.left, kTop, d.width, kHeight, 20);
    word.text += d.text;
    letters.push_back(ReadLetter{d.text, PixelBox{d.left, kTop, d.left + d.width, kTop + kHeight}});
  }
  if (icon) letters[0].box.left = iconLeft;
  line.words.push_back(word);
  line.letters.push_back(letters);
  return line;
}

std::string texts(const std::vector<WordReading>& words) {
  std::string out;
  for (const WordReading& w : words) out += (out.empty() ? "" : " ") + w.text;
  return out;
}

TEST(GluedWords, AWordIsCutWhereItsLettersStandASpaceApart) {
  struct Case {
    const char* what;
    std::vector<Drawn> drawn;
    bool icon;
    const char* read;
  } cases[] = {
      // A date glued to its day: letters 2 pixels apart, then 8 (half the word's height).
      {"a day after its month", {{"J", 10, 6}, {"a", 18, 6}, {"n", 26, 6}, {"1", 40, 4}}, false, "Jan 1"},
      {"two words of prose", {{"s", 10, 6}, {"o", 18, 6}, {"a", 32, 6}}, false, "so a"},
      {"no gap as wide as a space", {{"J", 10, 6}, {"a", 18, 6}, {"n", 26, 6}, {"1", 36, 4}}, false, "Jan1"},
      // A monospace font's letters: every gap wide, the widest not 2.5 times the others.
      {"a monospace word's gaps alike", {{"t", 10, 4}, {"i", 21, 2}, {"m", 30, 8}, {"e", 47, 6}}, false, "time"},
      // A dot in a monospace cell, with a wide blank on each side (a file's name).
      {"a dot inside a word", {{"a", 10, 6}, {"b", 18, 6}, {".", 34, 2}, {"c", 46, 6}, {"d", 54, 6}}, false, "ab.cd"},
      {"an icon read with the first letter", {{"T", 30, 6}, {"r", 38, 6}, {"a", 46, 6}}, true, "Tra"},
  };
  for (const Case& k : cases) {
    Line line = drawnLine(k.drawn, k.icon);
    EXPECT_EQ(texts(withGluedWordsCut(line.page.get(), line.words, line.letters)), k.read) << k.what;
  }
}

// A space narrower than the line's own spaces is no space; and the pieces keep the word's
// rating and height, each boxed from the blank before it to the blank after it.
TEST(GluedWords, ThePiecesAreBoxedAtTheBlankAndAGapNarrowerThanTheLinesSpacesStays) {
  Line line = drawnLine({{"J", 10, 6}, {"a", 18, 6}, {"n", 26, 6}, {"1", 40, 4}});
  std::vector<WordReading> cut = withGluedWordsCut(line.page.get(), line.words, line.letters);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].box, (PixelBox{10, kTop, 32, kTop + kHeight}));
  EXPECT_EQ(cut[1].box, (PixelBox{40, kTop, 44, kTop + kHeight}));
  EXPECT_EQ(cut[1].confidence, 88);

  // The same word on a line whose words stand 12 pixels apart.
  fill(line.page.get(), 56, kTop, 20, kHeight, 20);
  line.words.push_back(WordReading{"next", PixelBox{56, kTop, 76, kTop + kHeight}, 90});
  line.letters.push_back({{"next", PixelBox{56, kTop, 76, kTop + kHeight}}});
  EXPECT_EQ(texts(withGluedWordsCut(line.page.get(), line.words, line.letters)), "Jan1 next");
}

// Letters that do not spell their word (the engine's symbols and word disagree) leave it whole.
TEST(GluedWords, LettersThatDoNotSpellTheWordLeaveItWhole) {
  Line line = drawnLine({{"J", 10, 6}, {"a", 18, 6}, {"n", 26, 6}, {"1", 40, 4}});
  line.words[0].text = "Jun1";
  EXPECT_EQ(texts(withGluedWordsCut(line.page.get(), line.words, line.letters)), "Jun1");
}

}  // namespace
}  // namespace quistra::testing
