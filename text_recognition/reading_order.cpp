#include "text_recognition/reading_order.h"

#include <algorithm>
#include <cmath>

#include "text_recognition/stable_sort.h"

namespace quistra {
namespace {

// Whether the two boxes share some height: the one's top lies above the other's bottom,
// both ways. Boxes that only touch share none; boxes with the same top edge always share
// a row, so that the words of one line stay together even when their box has no height.
bool extentsOverlap(const TextBox& a, const TextBox& b) {
  if (a.y == b.y) return true;
  return std::max(a.y, b.y) < std::min(a.y + a.height, b.y + b.height);
}

}  // namespace

bool precedesInReadingOrder(const TextItem& a, const TextItem& b) {
  const double d = std::fabs(a.box.y - b.box.y);
  if (d > 0.02 || !extentsOverlap(a.box, b.box)) return a.box.y < b.box.y;
  return a.box.x < b.box.x;
}

void sortInReadingOrder(std::vector<TextItem>& items) { stableSort(items, precedesInReadingOrder); }

}  // namespace quistra
