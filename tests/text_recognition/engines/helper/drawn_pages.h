// Small drawn gray pages for the helper's stage tests: a page of one level, filled
// rectangles, a pixel's level, and rows of letter-like strokes.
#pragma once

#include "text_recognition/engines/helper/common/pix_handle.h"

namespace quistra::testing {

inline engines::PixHandle grayPage(int width, int height, int level) {
  engines::PixHandle page(pixCreate(width, height, 8));
  pixSetAllArbitrary(page.get(), static_cast<l_uint32>(level));
  return page;
}

inline void fill(PIX* page, int x, int y, int w, int h, int level) {
  BOX* box = boxCreate(x, y, w, h);
  pixSetInRectArbitrary(page, box, static_cast<l_uint32>(level));
  boxDestroy(&box);
}

inline int levelAt(PIX* page, int x, int y) {
  l_uint32 value = 0;
  pixGetPixel(page, x, y, &value);
  return static_cast<int>(value);
}

// Strokes of a few "letters" 9 pixels tall in a row from (x, y).
inline void letters(PIX* page, int x, int y, int count, int level) {
  for (int i = 0; i < count; ++i) {
    fill(page, x + 9 * i, y, 2, 9, level);
    fill(page, x + 9 * i, y + 7, 6, 2, level);
  }
}

}  // namespace quistra::testing
