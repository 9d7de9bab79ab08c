// List bullets are told by their ink: a solid dot or square opening a line, before a
// gap. Whatever the engine read the mark as, a ring, a star, a plus, a full stop or a
// mark as tall as the text stays.
#include "text_recognition/engines/helper/tidy/list_bullets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace quistra::testing {
namespace {

using namespace quistra::engines;

// A white 8-bit page 400 x 300 with a line of text 24 pixels tall from y = 200 to 224,
// its words from x = 130 on; the first mark is drawn before it by `draw`, which sets
// the pixels it inks. The first word's box is where the mark's ink is, as the engine
// boxes it, and its text is what the engine might read it as: never looked at.
struct Drawn {
  PixHandle page;
  LineReading line;
};

using Painter = std::function<int(int x, int y)>;  // the level at (x, y): 255 is no ink

Drawn lineAfter(const Painter& paint, const char* reading = "e", int depth = 8) {
  PixHandle page(pixCreate(400, 300, 8));
  pixSetAll(page.get());
  PixelBox box{400, 300, 0, 0};
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 128; ++x) {
      const int level = paint(x, y);
      if (level >= 255) continue;
      pixSetPixel(page.get(), x, y, level);
      box = PixelBox{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                     std::max(box.bottom, y + 1)};
    }
  }
  if (depth == 1) page.reset(pixConvertTo1(page.get(), 128));
  LineReading line{95, {{reading, box}, {"Launch", {130, 200, 241, 224}}, {"the", {254, 200, 304, 224}},
                        {"beta", {319, 200, 386, 224}}}};
  return {std::move(page), std::move(line)};
}

Painter disc(double cx, double cy, double r) {
  return [=](int x, int y) { return std::hypot(x - cx, y - cy) <= r ? 20 : 255; };
}
// A disc with soft edges: levels fall from the ground to the ink over a pixel and a half.
Painter softDisc(double cx, double cy, double r) {
  return [=](int x, int y) {
    const double d = std::hypot(x - cx, y - cy) - r;
    if (d <= 0) return 30;
    if (d >= 1.5) return 255;
    return static_cast<int>(30 + (255 - 30) * d / 1.5);
  };
}
Painter rect(int left, int top, int w, int h) {
  return [=](int x, int y) { return x >= left && x < left + w && y >= top && y < top + h ? 20 : 255; };
}
Painter ring(double cx, double cy, double outer, double inner) {
  return [=](int x, int y) {
    const double d = std::hypot(x - cx, y - cy);
    return d <= outer && d > inner ? 20 : 255;
  };
}
// Six spokes a pixel and a half thick, like an asterisk.
Painter star(double cx, double cy, double r) {
  return [=](int x, int y) {
    const double dx = x - cx, dy = y - cy;
    if (std::hypot(dx, dy) > r) return 255;
    for (int k = 0; k < 3; ++k) {
      const double angle = M_PI / 2 + k * M_PI / 3;
      if (std::fabs(dx * std::sin(angle) - dy * std::cos(angle)) <= 0.75) return 20;
    }
    return 255;
  };
}
// A solid triangle pointing up, `h` pixels tall: a dashboard's "up" arrow.
Painter triangle(double cx, int top, int h) {
  return [=](int x, int y) { return y >= top && y < top + h && std::fabs(x - cx) <= (y - top) / 2.0 + 0.5 ? 20 : 255; };
}
Painter both(Painter a, Painter b) {
  return [=](int x, int y) { return std::min(a(x, y), b(x, y)); };
}

TEST(ListBullets, WhichFirstMarksAreBullets) {
  struct Case {
    const char* name;
    Drawn drawn;
    bool bullet;
  } cases[] = {
      {"a solid dot", lineAfter(disc(110, 212, 5)), true},
      {"a small dot", lineAfter(disc(112, 212, 2)), true},
      {"a dot with soft edges", lineAfter(softDisc(110, 212, 4)), true},
      {"a solid square", lineAfter(rect(106, 208, 9, 9)), true},
      // A status dot or an arrow nearly as tall as the small letters, read "e" or "a".
      {"a status dot, 0.6 of the line", lineAfter(disc(108, 211, 7)), true},
      {"a solid triangle", lineAfter(triangle(110, 205, 14), "a"), true},
      {"a dot, whatever the engine read", lineAfter(disc(110, 212, 5), "*"), true},
      {"a dot on a binarized page", lineAfter(disc(110, 212, 5), "o", 1), true},
      {"a ring (o, degree sign)", lineAfter(ring(110, 212, 5, 2.5)), false},
      {"a small ring high up (a degree sign)", lineAfter(ring(112, 205, 3.5, 1.5), "°"), false},
      {"an asterisk", lineAfter(star(110, 208, 5), "*"), false},
      {"a plus sign", lineAfter(both(rect(105, 211, 11, 2), rect(109, 207, 2, 11)), "+"), false},
      {"a full stop on the baseline", lineAfter(disc(112, 221, 2), "."), false},
      {"a colon: two dots", lineAfter(both(disc(112, 208, 2), disc(112, 219, 2)), ":"), false},
      {"a square as tall as the text", lineAfter(rect(100, 200, 24, 24)), false},
      {"a wide dash", lineAfter(rect(80, 211, 35, 4), "-"), false},
      {"no gap before the next word", lineAfter(disc(124, 212, 5)), false},
      {"a faint smudge", lineAfter([](int x, int y) { return std::hypot(x - 110, y - 212) <= 5 ? 230 : 255; }),
       false},
  };
  for (const Case& k : cases) EXPECT_EQ(startsWithBullet(k.drawn.line, k.drawn.page.get()), k.bullet) << k.name;

  Drawn alone = lineAfter(disc(110, 212, 5));
  alone.line.words.resize(1);
  EXPECT_FALSE(startsWithBullet(alone.line, alone.page.get())) << "alone on its line";
}

TEST(ListBullets, RemovesOnlyTheBullet) {
  Drawn dot = lineAfter(disc(110, 212, 5));
  Drawn sign = lineAfter(star(110, 208, 5), "*");
  // Two lines on one page: the dot's line and, 60 pixels lower, the star's.
  PageReading reading;
  reading.width = 400;
  reading.height = 300;
  reading.lines.push_back(dot.line);
  LineReading lower = sign.line;
  for (WordReading& word : lower.words) {
    word.box.top -= 60;
    word.box.bottom -= 60;
  }
  reading.lines.push_back(lower);
  pixRasterop(dot.page.get(), 0, 140, 128, 25, PIX_SRC, sign.page.get(), 0, 200);  // the star, 60 higher
  const PageReading cleaned = withoutListBullets(reading, dot.page.get());
  ASSERT_EQ(cleaned.lines[0].words.size(), 3u);
  EXPECT_EQ(cleaned.lines[0].words[0].text, "Launch");
  ASSERT_EQ(cleaned.lines[1].words.size(), 4u);
  EXPECT_EQ(cleaned.lines[1].words[0].text, "*");
}

}  // namespace
}  // namespace quistra::testing
