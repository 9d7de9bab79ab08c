/*
 * Decides whether the first word of a line is a list bullet and erases it from the page if so. The
 * tests run from cheap to costly: word count, exact text, box shape, height against the median of
 * the other words, then the gap that follows. One failed test keeps the word.
 */
#include "text_recognition/engines/list_bullets.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace quistra::engines {
namespace {

// What the English model makes of a round or square bullet.
constexpr std::string_view kBulletReadings[] = {"e", "o", "O", "0", "+", "*", "-", ".", "°", "©", "®", "@", "«",
                                                "»", "•", "·", "■", "□", "▪", "◦", "‣", "¢", "~", "="};

bool readsLikeBullet(const std::string& text) {
  return std::find(std::begin(kBulletReadings), std::end(kBulletReadings), text) != std::end(kBulletReadings);
}

int heightOf(const PixelBox& box) { return box.bottom - box.top; }
int widthOf(const PixelBox& box) { return box.right - box.left; }

}  // namespace

bool startsWithBullet(const LineReading& line) {
  if (line.words.size() < 2) return false;
  const WordReading& first = line.words.front();
  if (!readsLikeBullet(first.text)) return false;
  const int h = heightOf(first.box), w = widthOf(first.box);
  // In whole numbers, the width must be 0.6 to 1.7 times the height: a box 10 high passes at
  // widths 6 to 17.
  if (h <= 0 || w <= 0 || w * 10 < h * 6 || w * 10 > h * 17) return false;  // roughly square

  std::vector<int> heights;
  for (auto it = line.words.begin() + 1; it != line.words.end(); ++it) heights.push_back(heightOf(it->box));
  // The size check above guarantees at least one height. For an even count this takes the upper
  // middle: 18 and 20 give 20, so a bullet 12 high is refused.
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  const int median = heights[heights.size() / 2];
  if (h > kBulletHeightShare * median) return false;

  const int gap = line.words[1].box.left - first.box.right;
  return gap * 2 >= h;
}

PageReading withoutListBullets(PageReading page) {
  for (LineReading& line : page.lines) {
    if (startsWithBullet(line)) line.words.erase(line.words.begin());
  }
  return page;
}

}  // namespace quistra::engines
