#include "text_recognition/engines/helper/prepare/text_size.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quistra::engines {
namespace {

constexpr int kInkLevel = 128;  // darker is ink
constexpr int kLeastLetter = 3;
constexpr int kMostLetter = 300;

}  // namespace

int medianLetterHeight(PIX* page) {
  if (page == nullptr || pixGetDepth(page) != 8) return 0;
  PixHandle ink(pixThresholdToBinary(page, kInkLevel));
  if (!ink) return 0;
  BOXA* boxes = pixConnCompBB(ink.get(), 8);
  if (boxes == nullptr) return 0;
  std::vector<int> heights;
  const int count = boxaGetCount(boxes);
  heights.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    if (boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h) != 0) continue;
    // Letters, not dots, rules, bars or blocks: dots and commas are left out by their
    // height, rules and bars by their width.
    if (h < kLeastLetter || h > kMostLetter || w > 2 * h) continue;
    heights.push_back(h);
  }
  boxaDestroy(&boxes);
  if (heights.empty()) return 0;
  const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
  std::nth_element(heights.begin(), middle, heights.end());
  return *middle;
}

double readingScale(int letterHeight, int width, int height) {
  if (letterHeight <= 0 || width <= 0 || height <= 0) return 1.0;
  double scale = letterHeight <= kTinyLetter ? kTinyScale : letterHeight <= kSmallLetter ? kSmallScale : 1.0;
  const double pixels = double(width) * double(height);
  scale = std::min({scale, std::sqrt(kMostScaledPixels / pixels), 32767.0 / width, 32767.0 / height});
  return scale < kSmallScale ? 1.0 : scale;
}

PixHandle scaledPage(PIX* page, double scale) {
  if (page == nullptr) return nullptr;
  if (scale == 1.0) return PixHandle(pixCopy(nullptr, page));
  if (scale == 2.0 && pixGetDepth(page) == 8) return PixHandle(pixScaleGray2xLI(page));
  return PixHandle(pixScaleGrayLI(page, static_cast<l_float32>(scale), static_cast<l_float32>(scale)));
}

}  // namespace quistra::engines
