#include "text_recognition/engines/host/recognized_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace quistra::engines {
namespace {

// Words whose middles lie within this many median word heights of each other share a
// row; a word taller than kTallWord median heights keeps its own top and bottom.
constexpr double kRowSpread = 0.5;
constexpr double kTallWord = 1.8;

// Where one word lies in its line's string, and its box: its own left and right, and
// the top and bottom of its row.
struct WordSpan {
  std::size_t begin = 0;  // UTF-8 byte offsets, [begin, end)
  std::size_t end = 0;
  PixelBox box;
};

// In 64 bits: the boxes come from another process, any int at all.
std::int64_t heightOf(const PixelBox& box) { return std::int64_t{box.bottom} - box.top; }

// The words' boxes with the top and bottom of their rows (rowBands, below).
void spanRows(std::vector<WordSpan>& words) {
  if (words.empty()) return;
  std::vector<std::int64_t> heights;
  for (const WordSpan& w : words) heights.push_back(heightOf(w.box));
  std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
  const double median = static_cast<double>(std::max<std::int64_t>(1, heights[heights.size() / 2]));
  // Rows: words in order of their middles, a new row where a middle lies more than
  // kRowSpread median heights below the first middle of the row.
  std::vector<std::size_t> order(words.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto middle = [&](std::size_t i) { return (double(words[i].box.top) + double(words[i].box.bottom)) / 2.0; };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return middle(a) < middle(b); });
  std::vector<PixelBox> rowBoxes;
  for (std::size_t k = 0; k < order.size();) {
    std::size_t end = k;
    const double first = middle(order[k]);
    while (end < order.size() && middle(order[end]) - first <= kRowSpread * median) ++end;
    // The row's top and bottom, from the words of about the common height.
    std::optional<std::pair<int, int>> band;
    for (std::size_t j = k; j < end; ++j) {
      const PixelBox& b = words[order[j]].box;
      if (heightOf(b) > kTallWord * median) continue;
      band = band ? std::pair{std::min(band->first, b.top), std::max(band->second, b.bottom)} : std::pair{b.top, b.bottom};
    }
    for (std::size_t j = k; j < end && band; ++j) {
      PixelBox& b = words[order[j]].box;
      if (heightOf(b) > kTallWord * median) continue;
      b.top = band->first;
      b.bottom = band->second;
    }
    k = end;
  }
}

struct LineLayout {
  std::string string;
  std::vector<WordSpan> words;
  PixelBox box;  // the union of the words' boxes
  int pageWidth = 0;
  int pageHeight = 0;
};

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The word's text without white space at either end; empty when it holds nothing else.
std::string trimmedWord(const std::string& text) {
  const auto first = std::find_if_not(text.begin(), text.end(), isAsciiSpace);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), isAsciiSpace).base();
  return first < last ? std::string(first, last) : std::string();
}

LineLayout layoutOf(const LineReading& line, int pageWidth, int pageHeight) {
  LineLayout layout;
  layout.pageWidth = pageWidth;
  layout.pageHeight = pageHeight;
  for (const WordReading& word : line.words) {
    std::string text = trimmedWord(word.text);
    if (text.empty()) continue;
    if (!layout.words.empty()) layout.string += ' ';
    const std::size_t begin = layout.string.size();
    layout.string += text;
    layout.words.push_back({begin, layout.string.size(), word.box});
    layout.box = layout.words.size() == 1 ? word.box : unionBox(layout.box, word.box);
  }
  spanRows(layout.words);
  return layout;
}

std::optional<CGRect> boxOfRange(const LineLayout& layout, CharacterRange range) {
  if (range.begin >= range.end || range.end > layout.string.size()) return std::nullopt;
  std::optional<PixelBox> box;
  for (const WordSpan& word : layout.words) {
    if (word.end <= range.begin || word.begin >= range.end) continue;  // not touched
    box = box ? unionBox(*box, word.box) : word.box;
  }
  if (!box) return std::nullopt;
  return normalizedRect(*box, layout.pageWidth, layout.pageHeight);
}

}  // namespace

CGRect normalizedRect(const PixelBox& box, int pageWidth, int pageHeight) {
  // In doubles throughout: the boxes come from another process, any int at all.
  const double w = pageWidth, h = pageHeight;
  const double left = box.left, top = box.top, right = box.right, bottom = box.bottom;
  return CGRect{left / w, 1.0 - bottom / h, (right - left) / w, (bottom - top) / h};
}

PixelBox unionBox(const PixelBox& a, const PixelBox& b) {
  return PixelBox{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom)};
}

std::vector<RecognizedLine> recognizedLines(const PageReading& page) {
  std::vector<RecognizedLine> lines;
  if (page.width <= 0 || page.height <= 0) return lines;
  for (const LineReading& reading : page.lines) {
    auto layout = std::make_shared<const LineLayout>(layoutOf(reading, page.width, page.height));
    if (layout->words.empty()) continue;
    RecognizedCandidate candidate;
    candidate.string = layout->string;
    candidate.confidence = reading.confidence / 100.0f;
    candidate.boundingBox = [layout](CharacterRange range) { return boxOfRange(*layout, range); };

    RecognizedLine line;
    line.boundingBox = normalizedRect(layout->box, page.width, page.height);
    line.candidates.push_back(std::move(candidate));
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace quistra::engines
