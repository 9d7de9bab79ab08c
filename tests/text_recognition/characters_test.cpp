/*
 * Checks how UTF-8 text is split into user-visible characters, which characters and code points
 * count as white space, and how such code points are trimmed from the ends of a text. Most checks
 * are tables of input and expected result, written as byte escapes so that the exact encoding is
 * visible. Ill-formed UTF-8 runs through the splitting, white space and trimming tests, because
 * the functions must give a defined answer for it too.
 */
#include "text_recognition/characters.h"

#include <gtest/gtest.h>

#include <string>

namespace quistra::testing {
namespace {

struct Boundaries {
  std::string text;
  std::vector<std::size_t> boundaries;
};

TEST(CharacterBoundaries, AreExtendedGraphemeClustersInBytes) {
  // Boundaries are byte offsets that include both 0 and the text's size, so an empty text has the
  // single boundary 0. In the third case e takes byte 0, its accent bytes 1 and 2, and x byte 3,
  // which gives 0, 3, 4.
  const Boundaries cases[] = {
      {"", {0}},
      {"ab", {0, 1, 2}},
      {"e\xcc\x81x", {0, 3, 4}},                                   // e + combining acute
      {"a\xcc\x81\xcc\xa7", {0, 5}},                               // two combining marks
      {"\r\n", {0, 2}},                                            // CR LF is one character
      {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", {0, 8}},                // thumbs up + skin tone
      {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb!", {0, 11, 12}},  // woman + ZWJ + laptop
      {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xf0\x9f\x87\xab\xf0\x9f\x87\xb7", {0, 8, 16}},  // two flags
      {"\xed\x95\x9c", {0, 3}},                                    // precomposed Hangul
      {"\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab", {0, 9}},            // conjoining jamo
      {" \xcc\x81", {0, 3}},                                       // space + combining mark
  };
  for (const Boundaries& c : cases) EXPECT_EQ(characterBoundaries(c.text), c.boundaries) << c.text;
}

TEST(CharacterBoundaries, IllFormedUtf8StaysInsideTheText) {
  const std::string cases[] = {"\xff", "a\xc3", "\xe2\x82", "\x80\x80z", "ab\xf0\x9f\x91", "\xed\xa0\x80x"};
  for (const std::string& text : cases) {
    const auto boundaries = characterBoundaries(text);
    // Each text here is non-empty, so a start and an end must both be present. Stopping here also
    // keeps front() and back() off an empty vector.
    ASSERT_GE(boundaries.size(), 2u);
    EXPECT_EQ(boundaries.front(), 0u);
    EXPECT_EQ(boundaries.back(), text.size());
    // Strictly rising offsets rule out empty characters and, with the two ends fixed above, keep
    // each boundary within the text.
    for (std::size_t i = 1; i < boundaries.size(); ++i) EXPECT_LT(boundaries[i - 1], boundaries[i]);
  }
}

struct WhiteSpace {
  std::string character;
  bool whiteSpace;
};

TEST(WhiteSpaceCharacter, IsTheFirstCodePointsWhiteSpaceProperty) {
  // Only the first code point decides: a space stays white space under a combining mark, and CR LF
  // is judged by its CR. Empty and ill-formed text answer false.
  const WhiteSpace cases[] = {
      {" ", true},
      {"\t", true},
      {"\n", true},
      {"\r\n", true},
      {"\x0b", true},
      {"\x0c", true},
      {"\xc2\x85", true},          // next line
      {"\xc2\xa0", true},          // no-break space
      {"\xe3\x80\x80", true},      // ideographic space
      {"\xe2\x80\x83", true},      // em space
      {"\xe2\x80\xaf", true},      // narrow no-break space
      {"\xe2\x80\xa8", true},      // line separator
      {"\xe2\x80\xa9", true},      // paragraph separator
      {" \xcc\x81", true},         // space with a combining mark
      {"\xe2\x80\x8b", false},     // zero width space is not white space
      {"\xef\xbb\xbf", false},     // BOM
      {"\x1f", false},
      {"a", false},
      {"\xff", false},
      {"", false},
  };
  for (const WhiteSpace& c : cases) EXPECT_EQ(isWhiteSpaceCharacter(c.character), c.whiteSpace) << c.character;
}

TEST(WhitespaceOrNewlineSet, IsCategoryZPlusTheControlsOfLineBreaking) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00a0', U'\u1680', U'\u2000', U'\u200a',
                     U'\u2028', U'\u2029', U'\u202f', U'\u205f', U'\u3000'})
    EXPECT_TRUE(isWhitespaceOrNewline(c)) << static_cast<unsigned>(c);
  // The last value is one past U+10FFFF, the highest Unicode code point, so a number that is no
  // character must be answered as well.
  for (char32_t c : {U'\0', U'\x08', U'\x0e', U'\x1c', U'\x1f', U'a', U'\u200b', U'\u180e', U'\ufeff', U'\U0010ffff',
                     char32_t{0x110000}})
    EXPECT_FALSE(isWhitespaceOrNewline(c)) << static_cast<unsigned>(c);
}

struct Trim {
  std::string text;
  std::string trimmed;
};

TEST(Trimming, RemovesTheSetAtBothEndsOnly) {
  // Trimming goes by whole code points, not bytes: around "word" it takes two bytes from the front
  // and three from the back. White space beside an ill-formed byte still goes, while the byte
  // itself stays and ends the trimming on that side.
  const Trim cases[] = {
      {"", ""},
      {"  \t\n", ""},
      {"  Total:\t42 \n", "Total:\t42"},
      {"\xc2\xa0word\xe3\x80\x80", "word"},
      {"\xe2\x80\xa8x\xe2\x80\xa9", "x"},
      {"\xc2\x85x\x0b", "x"},
      {"a  b", "a  b"},
      {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},  // zero width space stays
      {"\x1fx", "\x1fx"},
      {"\xff x \xff", "\xff x \xff"},   // ill-formed bytes are not trimmed
      {" \xc3", "\xc3"},
      {"\xc3 ", "\xc3"},
  };
  for (const Trim& c : cases) EXPECT_EQ(trimmingWhitespacesAndNewlines(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace quistra::testing
