// List bullets read as letters are dropped; words that merely look alike are kept.
#include "text_recognition/engines/list_bullets.h"

#include <gtest/gtest.h>

namespace quistra::testing {
namespace {

using namespace quistra::engines;

// A line of text 24 pixels tall starting at x = 130, after a first word.
LineReading lineAfter(WordReading first) {
  // Boxes are left, top, right, bottom. The first word's right edge therefore sets the gap before
  // "Launch": an edge at 115 leaves 15 pixels, one at 129 leaves a single pixel.
  return LineReading{95, {std::move(first), {"Launch", {130, 200, 241, 224}}, {"the", {254, 200, 304, 224}},
                          {"beta", {319, 200, 386, 224}}}};
}

// A bullet must pass several tests at once, and the refused cases depart from the accepted ones in
// sign, height, width, gap or the lack of a following word. The accepted e is 11 pixels tall
// beside 24-pixel text; the refused one is 18.
TEST(ListBullets, WhichFirstWordsAreBullets) {
  struct Case {
    const char* name;
    LineReading line;
    bool bullet;
  } cases[] = {
      {"a dot read as e", lineAfter({"e", {104, 207, 115, 218}}), true},
      {"a small dot read as +", lineAfter({"+", {110, 210, 116, 216}}), true},
      {"a letter e as tall as the text", lineAfter({"e", {104, 206, 118, 224}}), false},
      {"a real word", lineAfter({"I", {110, 207, 114, 218}}), false},
      {"a sign not known as a bullet", lineAfter({"%", {104, 207, 115, 218}}), false},
      {"a wide dash", lineAfter({"-", {80, 210, 115, 214}}), false},
      {"no gap before the next word", lineAfter({"e", {120, 207, 129, 216}}), false},
      {"alone on its line", LineReading{95, {{"e", {104, 207, 115, 218}}}}, false},
  };
  for (const Case& k : cases) EXPECT_EQ(startsWithBullet(k.line), k.bullet) << k.name;
}

TEST(ListBullets, RemovesOnlyTheBullet) {
  PageReading page;
  page.width = page.height = 1000;
  page.lines.push_back(lineAfter({"e", {104, 207, 115, 218}}));
  // This o is 18 pixels tall, too tall for a bullet, so its line must keep all four words.
  page.lines.push_back(lineAfter({"o", {104, 206, 118, 224}}));
  const PageReading cleaned = withoutListBullets(page);
  // Stops before the indexing below if the count is wrong.
  ASSERT_EQ(cleaned.lines[0].words.size(), 3u);
  EXPECT_EQ(cleaned.lines[0].words[0].text, "Launch");
  EXPECT_EQ(cleaned.lines[1].words.size(), 4u);
}

}  // namespace
}  // namespace quistra::testing
