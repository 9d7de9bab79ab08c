// Where an item stands in the image, and how a recognizer rectangle becomes one.
#pragma once

#include "text_recognition/recognizer.h"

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

// A recognizer rectangle (normalized, origin lower-left) as a box with its origin at the
// upper-left: x, width and height clamped into 0..1, the width cut at the right edge,
// y the top edge measured from the top, clamped into 0..1. Always finite.
TextBox makeTextBox(const CGRect& rect);

}  // namespace quistra
