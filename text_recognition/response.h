// The records of Quistra's response: plain values, copied freely.
#pragma once

#include <string>
#include <vector>

namespace quistra {

// A rectangle in normalized image coordinates, origin at the upper-left corner of the
// image, y growing downwards.
struct TextBox {
  double x = 0;       // left edge, 0 to 1
  double y = 0;       // top edge, 0 to 1
  double width = 0;   // 0 to 1 - x
  double height = 0;  // 0 to 1

  friend bool operator==(const TextBox&, const TextBox&) = default;
};

// One word, or one whole line, of recognized text.
struct TextItem {
  std::string text;  // UTF-8; never empty, no white space at either end
  float confidence = 0;
  TextBox box;

  friend bool operator==(const TextItem&, const TextItem&) = default;
};

// The document: the items in reading order, possibly none.
struct RecognitionResponse {
  std::vector<TextItem> items;
};

}  // namespace quistra
