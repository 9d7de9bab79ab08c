// Lines, candidate strings and the box query built from what the engine read.
#include "text_recognition/engines/host/recognized_lines.h"

#include <gtest/gtest.h>

#include <limits>

namespace quistra::testing {
namespace {

using namespace quistra::engines;

// A 200 x 100 page with one line: "Total:" [10,20,50,40), "  " (a coloured bar read as
// white space) [55,20,60,40), "42" [70,22,90,40).
PageReading totalLine() {
  PageReading page;
  page.width = 200;
  page.height = 100;
  page.lines.push_back(LineReading{87.5f, {{"Total:", {10, 20, 50, 40}}, {"  ", {55, 20, 60, 40}}, {"42", {70, 22, 90, 40}}}});
  return page;
}

TEST(NormalizedRect, FlipsToALowerLeftOriginInFractionsOfThePage) {
  const CGRect r = normalizedRect(PixelBox{10, 20, 50, 40}, 200, 100);
  EXPECT_DOUBLE_EQ(r.x, 0.05);
  EXPECT_DOUBLE_EQ(r.y, 0.6);  // bottom edge 40 of 100, measured from the bottom
  EXPECT_DOUBLE_EQ(r.width, 0.2);
  EXPECT_DOUBLE_EQ(r.height, 0.2);
  EXPECT_EQ(normalizedRect(PixelBox{0, 0, 200, 100}, 200, 100), (CGRect{0, 0, 1, 1}));
}

TEST(RecognizedLines, OneCandidateOfTheWordsJoinedBySingleSpaces) {
  const std::vector<RecognizedLine> lines = recognizedLines(totalLine());
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].candidates.size(), 1u);
  const RecognizedCandidate& c = lines[0].candidates[0];
  EXPECT_EQ(c.string, "Total: 42");  // the white-space word is dropped
  EXPECT_FLOAT_EQ(c.confidence, 0.875f);
  // The union of the kept words' boxes: [10,20,90,40).
  EXPECT_EQ(lines[0].boundingBox, normalizedRect(PixelBox{10, 20, 90, 40}, 200, 100));
}

TEST(RecognizedLines, BoxQueryAnswersTheWordsARangeTouches) {
  const RecognizedCandidate c = recognizedLines(totalLine())[0].candidates[0];
  const std::optional<CGRect> total = normalizedRect(PixelBox{10, 20, 50, 40}, 200, 100);
  // The line's top and bottom, though "42" is drawn lower than "Total:".
  const std::optional<CGRect> answer = normalizedRect(PixelBox{70, 20, 90, 40}, 200, 100);
  const std::optional<CGRect> both = normalizedRect(PixelBox{10, 20, 90, 40}, 200, 100);
  struct Case {
    CharacterRange range;
    std::optional<CGRect> box;
  } cases[] = {
      {{0, 6}, total},         // "Total:"
      {{2, 3}, total},         // part of a word gives the whole word
      {{7, 9}, answer},        // "42"
      {{0, 9}, both},          // the whole line
      {{5, 8}, both},          // ":" " " "4" touches both words
      {{6, 7}, std::nullopt},  // the space alone
      {{3, 3}, std::nullopt},  // empty
      {{7, 10}, std::nullopt}, // past the end
      {{20, 30}, std::nullopt},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(c.boundingBox(k.range), k.box) << k.range.begin << ".." << k.range.end;
  }
}

// A line the engine made of two rows of a table (14-pixel text in 21-pixel rows), with a
// word glued to something far taller: each word's box spans its own row, never the
// line's 35 pixels; the tall word keeps its own box.
TEST(RecognizedLines, AWordsBoxSpansItsOwnRow) {
  PageReading page;
  page.width = 300;
  page.height = 100;
  page.lines.push_back(LineReading{80,
                                   {{"Name", {10, 10, 50, 24}},
                                    {"size", {60, 11, 90, 24}},
                                    {"gcc", {10, 33, 40, 45}},
                                    {"47", {60, 31, 75, 45}},
                                    {"|=====|", {100, 5, 160, 60}}}});
  const RecognizedCandidate c = recognizedLines(page)[0].candidates[0];
  const auto box = [&](const char* word) {
    const std::size_t at = c.string.find(word);
    return c.boundingBox({at, at + std::string_view(word).size()});
  };
  EXPECT_EQ(box("Name"), normalizedRect(PixelBox{10, 10, 50, 24}, 300, 100));
  EXPECT_EQ(box("size"), normalizedRect(PixelBox{60, 10, 90, 24}, 300, 100));  // the row's top
  EXPECT_EQ(box("gcc"), normalizedRect(PixelBox{10, 31, 40, 45}, 300, 100));
  EXPECT_EQ(box("47"), normalizedRect(PixelBox{60, 31, 75, 45}, 300, 100));
  EXPECT_EQ(box("|=====|"), normalizedRect(PixelBox{100, 5, 160, 60}, 300, 100));
  // A range over both rows spans both.
  EXPECT_EQ(c.boundingBox({0, c.string.find("47") + 2}), normalizedRect(PixelBox{10, 10, 90, 45}, 300, 100));
}

// Boxes come from another process: any int at all, even upside down, without overflow
// (the sanitized build would stop here).
TEST(RecognizedLines, RowsOfBoxesAtTheEndsOfTheIntRange) {
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  PageReading page;
  page.width = page.height = 100;
  page.lines.push_back(LineReading{50, {{"a", {kMin, kMin, kMax, kMax}}, {"b", {0, kMax, 10, kMin}},
                                        {"c", {kMax, kMax, kMax, kMax}}, {"d", {kMin, kMin, kMin, kMin}}}});
  const std::vector<RecognizedLine> lines = recognizedLines(page);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].candidates[0].boundingBox({0, 1}).has_value());
}

TEST(RecognizedLines, DropsLinesWithoutWordsAndTrimsWordEnds) {
  PageReading page;
  page.width = page.height = 100;
  page.lines.push_back(LineReading{90, {{" ", {0, 0, 5, 5}}, {"\t\n", {6, 0, 9, 5}}}});
  page.lines.push_back(LineReading{80, {{"\nEnd ", {0, 50, 20, 60}}}});
  page.lines.push_back(LineReading{70, {}});
  const std::vector<RecognizedLine> lines = recognizedLines(page);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].candidates[0].string, "End");
  EXPECT_EQ(lines[0].candidates[0].boundingBox({0, 3}), normalizedRect(PixelBox{0, 50, 20, 60}, 100, 100));
}

TEST(RecognizedLines, KeepsTheEngineOrderOfLinesAndUtf8Words) {
  PageReading page;
  page.width = page.height = 100;
  page.lines.push_back(LineReading{50, {{"zweite", {0, 60, 30, 70}}}});
  page.lines.push_back(LineReading{60, {{"Café", {0, 10, 30, 20}}, {"crème", {40, 10, 70, 20}}}});
  const std::vector<RecognizedLine> lines = recognizedLines(page);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].candidates[0].string, "zweite");
  const RecognizedCandidate& c = lines[1].candidates[0];
  EXPECT_EQ(c.string, "Café crème");
  // "Café" is 5 bytes: the boundary after it is byte 5, "crème" starts at byte 6.
  EXPECT_EQ(c.boundingBox({0, 5}), normalizedRect(PixelBox{0, 10, 30, 20}, 100, 100));
  EXPECT_EQ(c.boundingBox({6, 12}), normalizedRect(PixelBox{40, 10, 70, 20}, 100, 100));
  EXPECT_EQ(lines[0].candidates[0].boundingBox({0, 6}), normalizedRect(PixelBox{0, 60, 30, 70}, 100, 100));
  EXPECT_EQ(c.boundingBox({6, 13}), std::nullopt);
}

}  // namespace
}  // namespace quistra::testing
