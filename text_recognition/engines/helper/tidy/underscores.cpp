#include "text_recognition/engines/helper/tidy/underscores.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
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

namespace {

// `word` joined onto the end of `into`, `between` them: one box, the lower rating.
void joinInto(WordReading& into, const WordReading& word, const char* between) {
  into.text += between;
  into.text += word.text;
  into.box.left = std::min(into.box.left, word.box.left);
  into.box.top = std::min(into.box.top, word.box.top);
  into.box.right = std::max(into.box.right, word.box.right);
  into.box.bottom = std::max(into.box.bottom, word.box.bottom);
  into.confidence = std::min(into.confidence, word.confidence);
}

// Neighbours that touch (no wider apart than a letter's bearing) where one of them
// ends or starts with an underscore: one word the engine cut at it ("_" "all_").
bool touchAtAnUnderscore(const WordReading& left, const WordReading& right, int letterHeight) {
  if (left.text.empty() || right.text.empty() || (left.text.back() != '_' && right.text.front() != '_')) return false;
  return right.box.left - left.box.right <= std::max(1, letterHeight / 4) + 1;
}

// How many characters a UTF-8 text holds (its lead bytes).
int characterCount(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xc0) != 0x80; }));
}

// The column's ink above and below the foot of the line.
struct ColumnInk {
  bool upper = false;
  bool lower = false;
};

}  // namespace

WordReading withUnderscoresAtEnds(PIX* page, WordReading word, int leftLimit, int rightLimit, int letterHeight) {
  if (page == nullptr || pixGetDepth(page) != 8 || letterHeight <= 0) return word;
  const int width = pixGetWidth(page), height = pixGetHeight(page);
  const PixelBox b = word.box;
  const int top = std::max(0, b.top);
  const int bottom = std::min(height, b.bottom + std::max(2, letterHeight / 4));
  // The foot of the word: the rows an underscore inks, the lowest of its box (or just
  // under it, when the engine left the stroke out), under the letters' baseline.
  const int thickest = std::max(3, static_cast<int>(std::lround(kUnderscoreThickness * letterHeight)));
  const int foot = std::max(top + 1, b.bottom - thickest);
  const int from = std::clamp(std::min(leftLimit, b.left), 0, width);
  const int to = std::clamp(std::max(rightLimit, b.right), from, width);
  if (bottom - top < 3 || foot >= bottom || to - from < 2) return word;
  const l_int32 wpl = pixGetWpl(page);
  const l_uint32* data = pixGetData(page);
  // Each column's ink, from the left neighbour's edge to the right one's, looked at once.
  std::vector<ColumnInk> columns(static_cast<std::size_t>(to - from));
  for (int x = from; x < to; ++x) {
    ColumnInk& ink = columns[static_cast<std::size_t>(x - from)];
    for (int y = top; y < bottom && !(ink.upper && ink.lower); ++y) {
      if (inkAt(data, wpl, x, y)) (y < foot ? ink.upper : ink.lower) = true;
    }
  }
  const auto inkOf = [&](int x) { return columns[static_cast<std::size_t>(x - from)]; };
  // The word's letters: the columns within its box with ink above the foot.
  int firstLetter = -1, lastLetter = -1;
  for (int x = std::max(from, b.left); x < std::min(to, b.right); ++x) {
    if (!inkOf(x).upper) continue;
    if (firstLetter < 0) firstLetter = x;
    lastLetter = x;
  }
  if (firstLetter < 0) return word;
  // A stroke that runs on from the letters: past a bearing of bare columns, columns with
  // ink at the foot only.
  const int bearing = std::max(1, letterHeight / 4);
  // A stroke that runs on to the neighbour's box is the neighbour's, or joins the two: it
  // is left to the join of touching words.
  const auto strokeFrom = [&](int start, int step, int limit) {
    int x = start, bare = 0;
    while (x != limit && bare <= bearing) {
      const ColumnInk ink = inkOf(x);
      if (ink.upper) return std::pair{0, x};
      if (ink.lower) break;
      ++bare;
      x += step;
    }
    int length = 0;
    while (x != limit) {
      const ColumnInk ink = inkOf(x);
      if (ink.upper || !ink.lower) break;
      ++length;
      x += step;
    }
    return std::pair{x == limit ? 0 : length, x};
  };
  auto [leading, leadEnd] = strokeFrom(firstLetter - 1, -1, from - 1);
  auto [trailing, trailEnd] = strokeFrom(lastLetter + 1, 1, to);
  // A full stop or a comma read at the word's end is ink at its foot after its last
  // letter, as a stroke is: what lies there is the sign (and the hook of a "t" before it),
  // and the sign makes the letters' cell narrow enough for it to count ("it." as "it._").
  const std::size_t coreStart = word.text.find_first_not_of('_');
  if (coreStart == std::string::npos) return word;
  const std::size_t coreEnd = word.text.find_last_not_of('_') + 1;
  const auto atTheFoot = [](char c) { return c == '.' || c == ','; };
  if (atTheFoot(word.text[coreStart])) leading = 0;
  if (atTheFoot(word.text[coreEnd - 1])) trailing = 0;
  if (leading == 0 && trailing == 0) return word;
  // The rows the strokes ink: thin, and not under the letters too (an underline).
  int strokeTop = bottom, strokeBottom = -1;
  const auto rowsOf = [&](int x) {
    for (int y = foot; y < bottom; ++y) {
      if (inkAt(data, wpl, x, y)) {
        strokeTop = std::min(strokeTop, y);
        strokeBottom = std::max(strokeBottom, y);
      }
    }
  };
  for (int x = leadEnd + 1; x < firstLetter; ++x) rowsOf(x);
  for (int x = lastLetter + 1; x < trailEnd; ++x) rowsOf(x);
  if (strokeBottom < strokeTop || strokeBottom - strokeTop + 1 > thickest) return word;
  // An underline runs on under the letters and under the gaps between them. (The
  // letters' own feet can reach the stroke's rows, and a descender a gap's: either
  // alone is no underline.)
  const int span = lastLetter + 1 - firstLetter;
  int gaps = 0, underGaps = 0;
  for (int x = firstLetter; x <= lastLetter; ++x) {
    if (inkOf(x).upper) continue;
    ++gaps;
    underGaps += inkedColumns(data, wpl, x, x + 1, strokeTop, strokeBottom + 1);
  }
  const bool underLetters =
      inkedColumns(data, wpl, firstLetter, lastLetter + 1, strokeTop, strokeBottom + 1) >= kUnderlineShare * span;
  if (underLetters && (gaps == 0 || underGaps >= kUnderlineShare * gaps)) return word;
  // Count them in the width of the letters between them.
  const int letters = characterCount(std::string_view(word.text).substr(coreStart, coreEnd - coreStart));
  const double cell = double(lastLetter + 1 - firstLetter) / letters;
  const auto count = [&](int length, std::size_t read) {
    return std::max(static_cast<int>(read), static_cast<int>(std::floor(length / cell + kUnderscoreRounding)));
  };
  const int before = count(leading, coreStart), after = count(trailing, word.text.size() - coreEnd);
  word.text = std::string(static_cast<std::size_t>(before), '_') + word.text.substr(coreStart, coreEnd - coreStart) +
              std::string(static_cast<std::size_t>(after), '_');
  if (before > 0 && leading > 0) word.box.left = std::min(word.box.left, leadEnd + 1);
  if (after > 0 && trailing > 0) word.box.right = std::max(word.box.right, trailEnd);
  return word;
}

PageReading withUnderscoresRead(PageReading reading, PIX* page, int letterHeight) {
  for (LineReading& line : reading.lines) {
    if (line.words.size() < 2) continue;
    std::vector<WordReading> words;
    words.reserve(line.words.size());
    for (WordReading& word : line.words) {
      if (!words.empty() && touchAtAnUnderscore(words.back(), word, letterHeight)) {
        joinInto(words.back(), word, "");
        continue;
      }
      if (!words.empty() && underscoreBetween(page, words.back().box, word.box, letterHeight)) {
        joinInto(words.back(), word, "_");
        continue;
      }
      words.push_back(std::move(word));
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
      const int leftLimit = i > 0 ? words[i - 1].box.right : words[i].box.left - 3 * letterHeight;
      const int rightLimit = i + 1 < words.size() ? words[i + 1].box.left : words[i].box.right + 3 * letterHeight;
      words[i] = withUnderscoresAtEnds(page, std::move(words[i]), leftLimit, rightLimit, letterHeight);
    }
    // An end's stroke found may now touch the next word ("replace_" "whitespace").
    std::vector<WordReading> joined;
    joined.reserve(words.size());
    for (WordReading& word : words) {
      if (!joined.empty() && touchAtAnUnderscore(joined.back(), word, letterHeight)) {
        joinInto(joined.back(), word, "");
      } else {
        joined.push_back(std::move(word));
      }
    }
    line.words = std::move(joined);
  }
  return reading;
}

}  // namespace quistra::engines
