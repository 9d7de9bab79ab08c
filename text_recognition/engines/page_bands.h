// A page cut into bands for readers that work side by side, and how many readers the
// page is worth. The bands are cut across the whole width at rows without ink, so
// that no line of text is cut, and hold about equal shares of the page's ink (the
// engine's work goes with the ink it reads).
#pragma once

#include <vector>

#include "text_recognition/engines/pix_handle.h"

namespace quistra::engines {

// One reader for each this many pixels of the page to read, at most kMostReaders and
// never more than the processors the helper may run on: a small screenshot is read by
// one, in the helper itself.
inline constexpr double kPixelsPerReader = 1.2e6;
inline constexpr int kMostReaders = 4;
// A cut lies in the middle of at least this many rows without ink.
inline constexpr int kLeastGapRows = 4;

// A band of rows, [top, bottom).
struct Band {
  int top = 0;
  int bottom = 0;
  friend bool operator==(const Band&, const Band&) = default;
};

// How many readers a page of this size is worth, given the processors available.
int readersFor(int width, int height, int processors);

// The processors this process may run on (its affinity), at least 1.
int availableProcessors();

// At most `count` bands covering the page (8 bits, dark marks on a light ground) from
// top to bottom, cut in the middle of gaps of rows without ink; fewer when there are not
// enough gaps. One band, the whole page, when count is 1 or less.
std::vector<Band> pageBands(PIX* page, int count);

}  // namespace quistra::engines
