#include "text_recognition/reading_order.h"

#include <cmath>

#include "text_recognition/stable_sort.h"

namespace quistra {

bool precedesInReadingOrder(const TextItem& a, const TextItem& b) {
  const double d = std::fabs(a.box.y - b.box.y);
  if (d > 0.02) return a.box.y < b.box.y;
  return a.box.x < b.box.x;
}

void sortInReadingOrder(std::vector<TextItem>& items) { stableSort(items, precedesInReadingOrder); }

}  // namespace quistra
