/*
 * Flips a recognizer rectangle to an upper-left origin, fixing x and height first because the
 * width and y depend on them.
 */
#include "text_recognition/text_box.h"

namespace quistra {
namespace {

double clampedToUnit(double v) {
  // A NaN fails this comparison and becomes 1, which keeps the result finite.
  const double upper = v < 1 ? v : 1;
  return upper >= 0 ? upper : 0;
}

}  // namespace

TextBox makeTextBox(const CGRect& rect) {
  const double w = CGRectGetWidth(rect);
  const double h = CGRectGetHeight(rect);
  TextBox box;
  box.x = clampedToUnit(rect.x);
  const double room = 1 - box.x;
  const double cut = w < room ? w : room;
  box.width = cut >= 0 ? cut : 0;
  box.height = clampedToUnit(h);
  box.y = clampedToUnit((1 - rect.y) - box.height);
  return box;
}

}  // namespace quistra
