// What the text engine read on a page, in its own terms: lines of words with pixel
// boxes. Plain records, free of engine headers.
#pragma once

#include <string>
#include <vector>

namespace quistra::engines {

// A box in pixels of the page: origin at the top-left corner, y down, right and
// bottom exclusive (width = right - left).
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

struct WordReading {
  std::string text;  // UTF-8
  PixelBox box;
  // 0 to 100, as the engine rates the word. Used inside the helper only: Quistra gets
  // the line's confidence, and the page message does not carry this.
  float confidence = 0;
};

struct LineReading {
  float confidence = 0;  // 0 to 100, as the engine rates it
  std::vector<WordReading> words;  // in reading order
};

struct PageReading {
  int width = 0;   // of the page, in pixels
  int height = 0;
  std::vector<LineReading> lines;  // in the engine's order
};

}  // namespace quistra::engines
