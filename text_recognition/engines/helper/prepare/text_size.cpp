#include "text_recognition/engines/helper/prepare/text_size.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quistra::engines {
namespace {

constexpr int kInkLevel = 128;  // darker is ink
constexpr int kLeastLetter = 3;
constexpr int kMostLetter = 300;

// Bilinear scaling of an 8-bit page by `scale` (neither 1 nor 2), the very pixels of
// Leptonica's pixScaleGrayLI: each page pixel cut into 16 x 16 parts, a scaled pixel the
// four nearest page pixels weighted by the parts of each it covers. Where the library
// works out each pixel's place and weights again for every pixel, they are worked out
// here once for each column and each row.
PixHandle scaledGray(PIX* page, double scale) {
  const auto factor = static_cast<l_float32>(scale);
  const l_int32 ws = pixGetWidth(page), hs = pixGetHeight(page);
  const auto wd = static_cast<l_int32>(factor * static_cast<l_float32>(ws) + 0.5);
  const auto hd = static_cast<l_int32>(factor * static_cast<l_float32>(hs) + 0.5);
  if (ws < 1 || hs < 1 || wd < 1 || hd < 1) return nullptr;
  PixHandle out(pixCreate(wd, hd, 8));
  if (!out) return nullptr;
  pixCopyText(out.get(), page);
  pixCopyResolution(out.get(), page);
  pixCopyInputFormat(out.get(), page);
  pixScaleResolution(out.get(), factor, factor);
  // Where each scaled pixel falls on the page, in 16ths of a pixel.
  const l_float32 stepX = 16.f * static_cast<l_float32>(ws) / static_cast<l_float32>(wd);
  const l_float32 stepY = 16.f * static_cast<l_float32>(hs) / static_cast<l_float32>(hd);
  struct Column {
    l_int32 left, right;  // the page's columns, the same at the right edge
    int leftWeight, rightWeight;
  };
  std::vector<Column> columns(static_cast<std::size_t>(wd));
  for (l_int32 j = 0; j < wd; ++j) {
    const auto at = static_cast<l_int32>(stepX * static_cast<l_float32>(j));
    const l_int32 x = at >> 4, fraction = at & 0x0f;
    columns[static_cast<std::size_t>(j)] = {x, x > ws - 2 ? x : x + 1, 16 - fraction, fraction};
  }
  const l_int32 wpls = pixGetWpl(page), wpld = pixGetWpl(out.get());
  const l_uint32* source = pixGetData(page);
  l_uint32* target = pixGetData(out.get());
  // For each scaled row, the page's two rows weighted into one first (the weights of the
  // four pixels are products of a row's and a column's), then each scaled pixel from two
  // of these.
  std::vector<std::uint16_t> rows(static_cast<std::size_t>(ws));
  for (l_int32 i = 0; i < hd; ++i) {
    const auto at = static_cast<l_int32>(stepY * static_cast<l_float32>(i));
    const l_int32 y = at >> 4, fraction = at & 0x0f;
    const l_uint32* upper = source + static_cast<std::ptrdiff_t>(y) * wpls;
    const l_uint32* lower = y > hs - 2 ? upper : upper + wpls;
    const int upperWeight = 16 - fraction, lowerWeight = fraction;
    for (l_int32 x = 0; x < ws; ++x) {
      rows[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(
          upperWeight * static_cast<int>(GET_DATA_BYTE(upper, x)) + lowerWeight * static_cast<int>(GET_DATA_BYTE(lower, x)));
    }
    l_uint32* line = target + static_cast<std::ptrdiff_t>(i) * wpld;
    for (l_int32 j = 0; j < wd; ++j) {
      const Column& c = columns[static_cast<std::size_t>(j)];
      const int value = c.leftWeight * rows[static_cast<std::size_t>(c.left)] +
                        c.rightWeight * rows[static_cast<std::size_t>(c.right)];
      SET_DATA_BYTE(line, j, static_cast<l_uint32>((value + 128) >> 8));
    }
  }
  return out;
}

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
  // The library's own scaling below 0.7 (it smooths), at 4x (its own 4x path), and for
  // pages with a colour map or an alpha channel.
  if (pixGetDepth(page) == 8 && pixGetColormap(page) == nullptr && pixGetSpp(page) == 1 && scale >= 0.7 &&
      scale != 4.0) {
    return scaledGray(page, scale);
  }
  return PixHandle(pixScaleGrayLI(page, static_cast<l_float32>(scale), static_cast<l_float32>(scale)));
}

}  // namespace quistra::engines
