// Reading order: rows from the top, left to right within a row.
#pragma once

#include <vector>

#include "text_recognition/response.h"

namespace quistra {

// Whose top edges differ by more than 0.02 (of the image's height) are ordered by y,
// others by x. Not a strict weak ordering: rows chain, and can form cycles.
bool precedesInReadingOrder(const TextItem& a, const TextItem& b);

// Puts the items of an image into reading order with a stable sort (stable_sort.h) that
// is defined for any predicate, keeping the collected order of items that
// precedesInReadingOrder does not separate.
void sortInReadingOrder(std::vector<TextItem>& items);

}  // namespace quistra
