/*
 * Splits recognized text into words and pairs each word with a box, checked in two stages. The
 * first tests call wordRanges alone and turn its byte ranges back into substrings. The later ones
 * feed recognizedItems a line, mostly built by ScriptedRecognizer with a fixed answer to each box
 * query, and compare the items that come out. Words without a box are dropped while another word
 * has one; when none has, one item with the trimmed text and the line's own rectangle stands in
 * for them.
 */
#include "text_recognition/items.h"

#include <gtest/gtest.h>

#include <string>

#include "scripted_recognizer.h"

namespace quistra::testing {
namespace {


std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  // Ranges are half-open byte offsets, while substr takes a length, hence end minus begin: {1, 7}
  // gives 6 bytes.
  for (const CharacterRange& r : wordRanges(text)) words.push_back(text.substr(r.begin, r.end - r.begin));
  return words;
}

struct Words {
  std::string text;
  std::vector<std::string> words;
};

TEST(WordRanges, AreMaximalRunsOfCharactersThatAreNotWhiteSpace) {
  const Words cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"Hello world", {"Hello", "world"}},
      {"  Total:\t42 \n", {"Total:", "42"}},
      {"a   b\t\tc\r\nd", {"a", "b", "c", "d"}},
      {"one\xc2\xa0two", {"one", "two"}},                 // no-break space
      {"\xe6\x9d\xb1\xe3\x80\x80\xe4\xba\xac", {"\xe6\x9d\xb1", "\xe4\xba\xac"}},  // ideographic space
      {"a\xe2\x80\xaf" "b\xe2\x80\xa8" "c", {"a", "b", "c"}},
      {"caf\x65\xcc\x81 ok", {"cafe\xcc\x81", "ok"}},     // the combining accent stays in its word
      {"x \xcc\x81y", {"x", "y"}},                        // a mark on a space is white space
      {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd great", {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", "great"}},
      {"zero\xe2\x80\x8bwidth", {"zero\xe2\x80\x8bwidth"}},  // not white space
      {"tab\x0bvt\x0c" "ff\xc2\x85nl", {"tab", "vt", "ff", "nl"}},
  };
  for (const Words& c : cases) EXPECT_EQ(wordsOf(c.text), c.words) << c.text;
}

TEST(WordRanges, AreByteOffsetsOfCharacterBoundaries) {
  // Byte 0 is the space. The word takes bytes 1 to 6 (e, a two-byte accent, t, a two-byte é), the
  // ideographic space 7 to 9 and the emoji 10 to 13, so the ranges end at 7 and 14.
  const std::string text = " e\xcc\x81t\xc3\xa9\xe3\x80\x80\xf0\x9f\x98\x80";
  const std::vector<CharacterRange> expected = {{1, 7}, {10, 14}};
  EXPECT_EQ(wordRanges(text), expected);
}

TEST(WordRanges, IllFormedUtf8StaysInBounds) {
  // Stray, cut-off and lone lead bytes. Only the bounds are checked, not how such bytes are
  // divided into words: no range may be empty or reach past the text.
  for (const std::string text : {"\xff", "a \xc3", "\xe2\x82 b", "\xf0\x9f\x91 \xf0"}) {
    for (const CharacterRange& r : wordRanges(text)) {
      EXPECT_LT(r.begin, r.end);
      EXPECT_LE(r.end, text.size());
    }
  }
}

// The two word boxes differ from each other and from the line's, so a wrong choice of box shows up
// in the comparison.
constexpr CGRect kLine{0.1, 0.2, 0.8, 0.05};
constexpr CGRect kHello{0.1, 0.2, 0.3, 0.05};
constexpr CGRect kWorld{0.5, 0.2, 0.4, 0.05};

// The expected box goes through makeTextBox too, so these tests check which rectangle was chosen,
// not the conversion itself.
TextItem item(std::string text, float confidence, CGRect rect) {
  return {std::move(text), confidence, makeTextBox(rect)};
}

struct LineCase {
  const char* name;
  ScriptedLine line;
  std::vector<TextItem> items;
};

TEST(RecognizedItems, WordsWithBoxesOrTheWholeLine) {
  // Negative sizes extend back from the origin: this covers x from 0.6 to 0.9 and y from 0.2 to
  // 0.25.
  const CGRect negative{0.9, 0.25, -0.3, -0.05};
  const LineCase cases[] = {
      {"no candidates", {kLine, {}}, {}},
      {"empty text", {kLine, {{"", 0.9f, {}, kHello}}}, {}},
      {"only white space", {kLine, {{" \t\r\n \xc2\xa0\xe3\x80\x80", 0.9f, {}, kHello}}}, {}},
      {"a box for each word",
       {kLine, {{"Hello world", 0.5f, {{"Hello", kHello}, {"world", kWorld}}}}},
       {item("Hello", 0.5f, kHello), item("world", 0.5f, kWorld)}},
      {"only the best candidate counts",
       {kLine, {{"Hello", 0.5f, {{"Hello", kHello}}}, {"Hallo welt", 0.4f, {}, kWorld}}},
       {item("Hello", 0.5f, kHello)}},
      {"a failing query drops its word",
       {kLine, {{"Hello world", 0.5f, {{"Hello", kHello}, {"world", BoxFailure{}}}}}},
       {item("Hello", 0.5f, kHello)}},
      {"no box drops its word",
       {kLine, {{"Hello world", 0.5f, {{"Hello", NoBox{}}, {"world", kWorld}}}}},
       {item("world", 0.5f, kWorld)}},
      {"no word with a box: the whole line",
       {kLine, {{"Hello world", 0.5f, {{"Hello", BoxFailure{}}, {"world", NoBox{}}}}}},
       {item("Hello world", 0.5f, kLine)}},
      {"the whole line is trimmed, inner white space kept",
       {kLine, {{"  Total:\t42 \n", 0.25f, {}, NoBox{}}}},
       {item("Total:\t42", 0.25f, kLine)}},
      {"words of white-space-separated text",
       {kLine, {{"  Total:\t42 \n", 0.25f, {{"Total:", kHello}, {"42", kWorld}}}}},
       {item("Total:", 0.25f, kHello), item("42", 0.25f, kWorld)}},
      {"confidence unchanged, even outside 0..1",
       {kLine, {{"x", 1.5f, {}, kHello}}},
       {item("x", 1.5f, kHello)}},
      {"a rectangle stored flipped",
       {kLine, {{"x", 0.5f, {}, negative}}},
       {item("x", 0.5f, negative)}},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(recognizedItems(ScriptedRecognizer::recognizedLine(c.line)), c.items) << c.name;
  }
}

TEST(RecognizedItems, AsksForEachWordRangeInTextOrder) {
  // The log is shared with the scripted query, so it can be read after the line, a temporary, is
  // gone.
  auto log = std::make_shared<std::vector<testing::BoxQuery>>();
  const ScriptedLine line{kLine, {{" a\xcc\x81 \xe3\x80\x80 bc\t", 0.5f, {}, NoBox{}}}};
  recognizedItems(ScriptedRecognizer::recognizedLine(line, log));
  // Both queries answer NoBox, so a miss on the first word must not stop the second from being
  // asked, and the fallback to the whole line asks nothing more.
  ASSERT_EQ(log->size(), 2u);
  EXPECT_EQ((*log)[0].range, (CharacterRange{1, 4}));
  EXPECT_EQ((*log)[1].range, (CharacterRange{9, 11}));
}

TEST(RecognizedItems, AQueryThatIsMissingCountsAsNoBox) {
  RecognizedLine line{kLine, {{"Hello world", 0.5f, nullptr}}};
  EXPECT_EQ(recognizedItems(line), (std::vector<TextItem>{item("Hello world", 0.5f, kLine)}));
}

TEST(RecognizedItems, IllFormedUtf8DoesNotBreakTheLine) {
  // The invalid bytes count as word characters, so only the space at byte 3 separates the words.
  const ScriptedLine line{kLine, {{"ab\xff \xc3", 0.5f, {}, kHello}}};
  const auto items = recognizedItems(ScriptedRecognizer::recognizedLine(line));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "ab\xff");
  EXPECT_EQ(items[1].text, "\xc3");
}

}  // namespace
}  // namespace quistra::testing
