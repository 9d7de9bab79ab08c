// Glyphs the engine misreads, told by their ink: a monospace font's dotted zero read as
// another round glyph is read "0", a capital S read as a five is read "S", a monospace l
// read as an L is read "l"; the digits and letters they are mistaken for, drawn, are left
// as read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text_recognition/engines/helper/drawn_pages.h"
#include "text_recognition/engines/helper/read/glyph_shapes.h"

namespace quistra::testing {
namespace {

using namespace quistra::engines;

constexpr int kTop = 6, kWidth = 10, kHeight = 16, kStroke = 2, kInk = 30;

// The glyphs, each drawn in a cell kWidth x kHeight from (x, kTop) on a white page, in
// strokes kStroke thick.
enum class Glyph { dottedZero, plainZero, six, eight, barredZero, dotOffMiddle, wideDottedRing };

void ring(PIX* page, int x, int y, int w, int h) {
  fill(page, x, y, w, kStroke, kInk);
  fill(page, x, y + h - kStroke, w, kStroke, kInk);
  fill(page, x, y, kStroke, h, kInk);
  fill(page, x + w - kStroke, y, kStroke, h, kInk);
}

// Where the glyph's ink ends on the right.
int draw(PIX* page, Glyph glyph, int x) {
  const int y = kTop;
  switch (glyph) {
    case Glyph::dottedZero:
      ring(page, x, y, kWidth, kHeight);
      fill(page, x + 4, y + 7, 2, 2, kInk);
      break;
    case Glyph::plainZero:
      ring(page, x, y, kWidth, kHeight);
      break;
    case Glyph::six:
      // A bowl below, its stem up the left and a hook to the right at the top: the one
      // hole is the bowl's, in the lower half; a speck in it (noise) changes nothing.
      ring(page, x, y + 7, kWidth, kHeight - 7);
      fill(page, x, y, kStroke, kHeight, kInk);
      fill(page, x, y, kWidth, kStroke, kInk);
      fill(page, x + 4, y + 11, 2, 2, kInk);
      break;
    case Glyph::eight:
      ring(page, x, y, kWidth, kHeight);
      fill(page, x, y + 7, kWidth, kStroke, kInk);
      break;
    case Glyph::barredZero:
      // A zero with a bar across (a theta, a slashed zero): the mark inside joins the ring.
      ring(page, x, y, kWidth, kHeight);
      fill(page, x, y + 7, kWidth, 2, kInk);
      break;
    case Glyph::dotOffMiddle:
      ring(page, x, y, kWidth, kHeight);
      fill(page, x + 4, y + 2, 2, 2, kInk);
      break;
    case Glyph::wideDottedRing:
      // As wide as tall: a circled dot, an icon, not a zero.
      ring(page, x, y, kHeight, kHeight);
      fill(page, x + 7, y + 7, 2, 2, kInk);
      return x + kHeight;
  }
  return x + kWidth;
}

// A word of one glyph, boxed loosely as the engine boxes a lone glyph.
TEST(GlyphShapes, AGlyphAloneIsReadZeroOnlyWhenItsInkIsARingAroundADot) {
  struct Case {
    const char* what;
    Glyph glyph;
    const char* read;
    const char* expected;
  } cases[] = {
      {"a dotted zero read as a six", Glyph::dottedZero, "6", "0"},
      {"a dotted zero read as three signs", Glyph::dottedZero, "ic)", "0"},
      {"a dotted zero read as a Q", Glyph::dottedZero, "Q", "0"},
      {"a plain zero read as an O", Glyph::plainZero, "O", "O"},
      {"a six with a speck in its bowl", Glyph::six, "6", "6"},
      {"an eight", Glyph::eight, "8", "8"},
      {"a barred zero", Glyph::barredZero, "8", "8"},
      {"a ring with a speck at its top", Glyph::dotOffMiddle, "o", "o"},
      {"a circled dot as wide as tall", Glyph::wideDottedRing, "@", "@"},
  };
  for (const Case& k : cases) {
    PixHandle page = grayPage(60, 30, 255);
    const int right = draw(page.get(), k.glyph, 20);
    WordReading word{k.read, PixelBox{18, kTop - 3, right + 2, kTop + kHeight + 3}, 40};
    std::vector<ReadLetter> letters;
    readDottedZeros(page.get(), word, letters);
    EXPECT_EQ(word.text, k.expected) << k.what;
  }
}

// Inside a word ("06:00:00", "90:00"), the letter the ring stands under is the zero; the
// word's other letters, a real six among them, stay.
TEST(GlyphShapes, InAWordTheLetterOnTheRingIsReadZero) {
  struct Case {
    const char* what;
    std::vector<Glyph> glyphs;
    const char* read;
    const char* expected;
  } cases[] = {
      {"a time's first zero read as a six", {Glyph::dottedZero, Glyph::dottedZero, Glyph::six}, "066", "006"},
      {"a zero read as a nine before an eight", {Glyph::dottedZero, Glyph::eight}, "98", "08"},
      {"no dotted zero in the word", {Glyph::six, Glyph::eight, Glyph::plainZero}, "680", "680"},
  };
  for (const Case& k : cases) {
    PixHandle page = grayPage(120, 30, 255);
    WordReading word{k.read, PixelBox{8, kTop, 0, kTop + kHeight}, 80};
    std::vector<ReadLetter> letters;
    int x = 10;
    for (std::size_t i = 0; i < k.glyphs.size(); ++i) {
      const int right = draw(page.get(), k.glyphs[i], x);
      // The engine's letter boxes are loose: each reaches a pixel into its neighbours.
      letters.push_back(ReadLetter{std::string(1, k.read[i]), PixelBox{x - 2, kTop, right + 2, kTop + kHeight}});
      x = right + 4;
    }
    word.box.right = x;
    readDottedZeros(page.get(), word, letters);
    EXPECT_EQ(word.text, k.expected) << k.what;
    std::string spelt;
    for (const ReadLetter& letter : letters) spelt += letter.text;
    EXPECT_EQ(spelt, word.text) << k.what;
  }
}

TEST(GlyphShapes, OnlyWordsWithADigitAndAGlyphAZeroIsReadAsAskForTheirLetters) {
  struct Case {
    const char* text;
    bool asks;
  } cases[] = {{"06:00:00", true}, {"90", true}, {"2Q", true}, {"root", false}, {"Good", false}, {"12:34", false}, {"6", true}};
  for (const Case& k : cases) EXPECT_EQ(mayHoldDottedZero(k.text), k.asks) << k.text;
}

// A five and an S drawn in strokes 2 pixels thick, 10 x 16 from (x, y): each one mark.
enum class Stroked { monospaceEss, monospaceFive, proportionalFive, blurredFive };

void drawStroked(PIX* page, Stroked glyph, int x, int y) {
  switch (glyph) {
    case Stroked::monospaceEss:
      fill(page, x + 3, y, 5, 2, kInk);        // the top's curve, short and inside
      fill(page, x + 1, y + 1, 3, 3, kInk);
      fill(page, x, y + 3, 2, 5, kInk);        // the upper bowl's left side, below the top
      fill(page, x + 1, y + 7, 8, 2, kInk);    // the spine
      fill(page, x + 8, y + 8, 2, 6, kInk);    // the lower bowl's right side
      fill(page, x + 1, y + 14, 8, 2, kInk);   // the foot
      fill(page, x, y + 12, 2, 3, kInk);       // the lower terminal
      break;
    case Stroked::monospaceFive:
      fill(page, x, y, 10, 2, kInk);           // the flat top from the stem
      fill(page, x, y, 2, 8, kInk);            // the stem
      fill(page, x, y + 6, 8, 2, kInk);
      fill(page, x + 8, y + 7, 2, 7, kInk);
      fill(page, x, y + 14, 9, 2, kInk);
      break;
    case Stroked::proportionalFive:
      fill(page, x + 2, y, 8, 2, kInk);        // the top from a stem inside the glyph
      fill(page, x + 2, y, 2, 8, kInk);
      fill(page, x + 2, y + 6, 7, 2, kInk);
      fill(page, x + 8, y + 7, 2, 7, kInk);
      fill(page, x, y + 14, 9, 2, kInk);       // the lower terminal reaches left of the stem
      break;
    case Stroked::blurredFive:
      fill(page, x + 3, y, 3, 1, kInk);        // a short faint top row
      fill(page, x, y + 1, 7, 1, kInk);        // the bar, one row down
      fill(page, x, y + 1, 2, 7, kInk);        // the stem reaches it
      fill(page, x, y + 6, 8, 2, kInk);
      fill(page, x + 8, y + 7, 2, 7, kInk);
      fill(page, x, y + 14, 9, 2, kInk);
      break;
  }
}

TEST(GlyphShapes, ALoneFiveRoundAtTheTopIsAnEss) {
  struct Case {
    const char* what;
    Stroked glyph;
    const char* read;
    const char* expected;
  } cases[] = {
      {"an S read as a five", Stroked::monospaceEss, "5", "S"},
      {"a monospace five", Stroked::monospaceFive, "5", "5"},
      {"a proportional five", Stroked::proportionalFive, "5", "5"},
      {"a blurred five", Stroked::blurredFive, "5", "5"},
      {"an S read as an S", Stroked::monospaceEss, "S", "S"},
  };
  for (const Case& k : cases) {
    PixHandle page = grayPage(60, 30, 255);
    drawStroked(page.get(), k.glyph, 20, kTop);
    std::vector<WordReading> words = {WordReading{"2920", PixelBox{2, kTop, 16, kTop + kHeight}, 70},
                                      WordReading{k.read, PixelBox{18, kTop - 2, 32, kTop + kHeight + 2}, 70}};
    words = withEssesRead(page.get(), words);
    EXPECT_EQ(words[1].text, k.expected) << k.what;
    EXPECT_EQ(words[0].text, "2920") << k.what;
  }
}

// A word's first letter, 10 x 16 from (x, y), then an "r" 6 pixels further: a stem and
// an arm, 10 pixels tall.
enum class FirstLetter { monospaceEll, sansEll, serifEll };

void drawWord(PIX* page, FirstLetter first, int x, int y) {
  switch (first) {
    case FirstLetter::monospaceEll:
      fill(page, x, y, 6, 2, kInk);            // the top serif, reaching left of the stem
      fill(page, x + 4, y, 2, 14, kInk);       // the stem, in the middle of the cell
      fill(page, x + 5, y + 14, 5, 2, kInk);   // the foot, curving right
      break;
    case FirstLetter::sansEll:
      fill(page, x, y, 2, 16, kInk);           // the stem, the glyph's left edge
      fill(page, x, y + 14, 10, 2, kInk);
      break;
    case FirstLetter::serifEll:
      fill(page, x, y, 5, 2, kInk);            // the top serif on both sides of the stem
      fill(page, x + 1, y, 2, 16, kInk);
      fill(page, x, y + 14, 10, 2, kInk);      // the foot with its serif
      fill(page, x + 9, y + 11, 1, 3, kInk);
      break;
  }
  fill(page, x + 16, y + 6, 2, 10, kInk);
  fill(page, x + 16, y + 6, 6, 2, kInk);
}

TEST(GlyphShapes, AnLWhoseStemStandsInsideItsInkIsASmallL) {
  struct Case {
    const char* what;
    FirstLetter first;
    const char* read;
    const char* expected;
  } cases[] = {
      {"a monospace l read as an L", FirstLetter::monospaceEll, "Lr", "lr"},
      {"a sans-serif L", FirstLetter::sansEll, "Lr", "Lr"},
      {"a serif L", FirstLetter::serifEll, "Lr", "Lr"},
      {"a capital before capitals", FirstLetter::monospaceEll, "LR", "LR"},
      {"a small l read as one", FirstLetter::monospaceEll, "lr", "lr"},
  };
  for (const Case& k : cases) {
    PixHandle page = grayPage(60, 30, 255);
    drawWord(page.get(), k.first, 10, kTop);
    std::vector<WordReading> words = {WordReading{k.read, PixelBox{9, kTop - 1, 33, kTop + kHeight + 1}, 80}};
    words = withEllsRead(page.get(), words);
    EXPECT_EQ(words[0].text, k.expected) << k.what;
  }
}

}  // namespace
}  // namespace quistra::testing
