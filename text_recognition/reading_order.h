// Reading order: rows from the top, left to right within a row.
#pragma once

#include <vector>

#include "text_recognition/response.h"

namespace quistra {

// Two items share a row when their top edges differ by 0.02 (of the image's height) or
// less and their vertical extents overlap (or their top edges are equal); a row is
// ordered by x. Otherwise the upper item comes first. The overlap keeps two lines of
// dense text apart (16-pixel text at a 20-pixel pitch in a 1080-pixel screen: tops
// 0.0185 apart) that the tolerance alone would merge into one row and interleave.
// Not a strict weak ordering: rows chain, and can form cycles.
bool precedesInReadingOrder(const TextItem& a, const TextItem& b);

// Puts the items of an image into reading order with a stable sort (stable_sort.h) that
// is defined for any predicate, keeping the collected order of items that
// precedesInReadingOrder does not separate.
void sortInReadingOrder(std::vector<TextItem>& items);

}  // namespace quistra
