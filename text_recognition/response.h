// The records of Quistra's response: plain values, copied freely.
#pragma once

#include <string>
#include <vector>

#include "text_recognition/text_box.h"

namespace quistra {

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
