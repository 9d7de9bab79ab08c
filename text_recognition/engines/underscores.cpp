#include "text_recognition/engines/underscores.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quistra::engines {
namespace {

// Darker is ink: a thin stroke scaled with the page comes out a light gray.
constexpr int kInkLevel = 224;

bool inkAt(const l_uint32* data, l_int32 wpl, int x, int y) {
  return GET_DATA_BYTE(data + static_cast<std::ptrdiff_t>(y) * wpl, x) < kInkLevel;
}

// How many of the columns [left, right) hold ink in the rows [top, bottom).
int inkedColumns(const l_uint32* data, l_int32 wpl, int left, int right, int top, int bottom) {
  int inked = 0;
  for (int x = left; x < right; ++x) {
    for (int y = top; y < bottom; ++y) {
      if (inkAt(data, wpl, x, y)) {
        ++inked;
        break;
      }
    }
  }
  return inked;
}

}  // namespace

bool underscoreBetween(PIX* page, const PixelBox& left, const PixelBox& right, int letterHeight) {
  if (page == nullptr || pixGetDepth(page) != 8 || letterHeight <= 0) return false;
  const int width = pixGetWidth(page), height = pixGetHeight(page);
  // The gap, without the columns that touch either word.
  const int gapLeft = std::max(0, left.right + 1), gapRight = std::min(width, right.left - 1);
  if (gapRight - gapLeft < 2 || gapRight - gapLeft > kUnderscoreGapLetters * letterHeight) return false;
  const int top = std::max(0, std::min(left.top, right.top));
  const int lineBottom = std::max(left.bottom, right.bottom);
  // An underscore lies at most a little under the line's lowest letters; further down,
  // the next line's tall letters begin.
  const int bottom = std::min(height, lineBottom + std::max(2, letterHeight / 4));
  if (bottom - top < 3) return false;
  const l_int32 wpl = pixGetWpl(page);
  const l_uint32* data = pixGetData(page);
  // The rows of the gap that hold ink: one thin run of them, low in the line.
  int first = -1, last = -1;
  for (int y = top; y < bottom; ++y) {
    for (int x = gapLeft; x < gapRight; ++x) {
      if (inkAt(data, wpl, x, y)) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  if (first < 0) return false;
  const int thickness = last - first + 1;
  if (thickness > std::max(3, static_cast<int>(std::lround(kUnderscoreThickness * letterHeight)))) return false;
  if (first < top + kUnderscoreLow * (lineBottom - top)) return false;
  const int gapWidth = gapRight - gapLeft;
  if (inkedColumns(data, wpl, gapLeft, gapRight, first, last + 1) < kUnderscoreSpan * gapWidth) return false;
  // Not an underline: the same rows under the letters beside the gap are mostly bare.
  const auto underlined = [&](int from, int to) {
    from = std::clamp(from, 0, width);
    to = std::clamp(to, 0, width);
    return to > from && inkedColumns(data, wpl, from, to, first, last + 1) >= kUnderlineShare * (to - from);
  };
  const int side = std::max(2, letterHeight);
  return !underlined(left.right - side, left.right) && !underlined(right.left, right.left + side);
}

PageReading withUnderscoresRead(PageReading reading, PIX* page, int letterHeight) {
  for (LineReading& line : reading.lines) {
    if (line.words.size() < 2) continue;
    std::vector<WordReading> words;
    words.reserve(line.words.size());
    for (WordReading& word : line.words) {
      if (!words.empty() && underscoreBetween(page, words.back().box, word.box, letterHeight)) {
        WordReading& joined = words.back();
        joined.text += '_';
        joined.text += word.text;
        joined.box.left = std::min(joined.box.left, word.box.left);
        joined.box.top = std::min(joined.box.top, word.box.top);
        joined.box.right = std::max(joined.box.right, word.box.right);
        joined.box.bottom = std::max(joined.box.bottom, word.box.bottom);
        joined.confidence = std::min(joined.confidence, word.confidence);
        continue;
      }
      words.push_back(std::move(word));
    }
    line.words = std::move(words);
  }
  return reading;
}

}  // namespace quistra::engines
