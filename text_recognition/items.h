// Word items from recognized lines: one item a word, each with its own box.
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

}  // namespace quistra
