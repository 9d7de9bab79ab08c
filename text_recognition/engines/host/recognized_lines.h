// The recognizer's lines, made from what the engine read: one RecognizedLine for each
// engine line that has a word, with one candidate whose string is the line's words
// joined by single spaces, whose confidence is the engine's line confidence / 100, and
// whose box query answers the union of the boxes of the words that a range touches,
// from the leftmost word's left edge to the rightmost word's right edge, and from the
// top to the bottom of their row. A row is the words of the line whose middles lie
// within half a word height of each other: its top and bottom are those of its words
// (a word without ascenders gets its neighbours' top), never those of a line the engine
// made of two rows or columns, nor of a word far taller than the others, which keeps its
// own. The line's box is the union of its words' boxes. Boxes are normalized to the
// page, origin at the lower left, y up.
#pragma once

#include <vector>

#include "text_recognition/engines/protocol/page_text.h"
#include "text_recognition/recognizer.h"

namespace quistra::engines {

// A pixel box of a page of this size, normalized: x = l/W, y = 1 - b/H,
// width = (r - l)/W, height = (b - t)/H.
CGRect normalizedRect(const PixelBox& box, int pageWidth, int pageHeight);

// The smallest pixel box holding both.
PixelBox unionBox(const PixelBox& a, const PixelBox& b);

// Words whose text is only white space are dropped, and lines left with no word.
// The box query answers nullopt for a range that touches no word (white space only,
// empty, or reaching past the string's end) and never throws.
std::vector<RecognizedLine> recognizedLines(const PageReading& page);

}  // namespace quistra::engines
