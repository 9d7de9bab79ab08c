// Word items from recognized lines, the box conversion, and the reading-order
// comparator.
#pragma once

#include <string_view>
#include <vector>

#include "text_recognition/recognizer.h"
#include "text_recognition/response.h"

namespace quistra {

// The maximal runs of characters that are not white space (isWhiteSpaceCharacter), in
// text order, as ranges of grapheme-cluster boundaries (UTF-8 byte offsets).
std::vector<CharacterRange> wordRanges(std::string_view text);

// The items of one line: one per word of the best candidate that the box query gives a
// rectangle for (and that is not empty once trimmed), or, when no word gives one, a
// single item with the whole trimmed line and the line's box. Nothing for a line
// without candidates or whose best candidate is only white space. Every item carries
// the candidate's confidence unchanged. A failing box query only drops its word.
std::vector<TextItem> recognizedItems(const RecognizedLine& line);

// A recognizer rectangle (normalized, origin lower-left) as a box with its origin at the
// upper-left: x, width and height clamped into 0..1, the width cut at the right edge,
// y the top edge measured from the top, clamped into 0..1. Always finite.
TextBox makeTextBox(const CGRect& rect);

// Rows from the top, left to right within a row: whose top edges differ by more than
// 0.02 are ordered by y, others by x. Not a strict weak ordering (rows chain).
bool precedesInReadingOrder(const TextItem& a, const TextItem& b);

}  // namespace quistra
