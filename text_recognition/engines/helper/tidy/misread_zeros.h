// A zero read as a capital O where a capital cannot stand. The engine reads a proportional
// font's 0 and O alike and picks by the word: a library's name ending in a digit
// ("libbsd0", "libfribidi0") comes out "libbsdO". A capital O right after two small
// letters, ending the word or followed by something not a letter (a digit, a hyphen, a
// dot), is read as a zero; a capital that opens a part of a word ("macOS", "fooObject",
// "StringIO") is followed by a letter, or follows a capital, and stays, and so does a
// formula's oxygen after an element's one small letter ("CaO", "KMnO4").
#pragma once

#include <string>

#include "text_recognition/engines/protocol/page_text.h"

namespace quistra::engines {

// The word's text with each such O read as a zero.
std::string withZerosAfterSmallLetters(std::string text);

// The page reading with every word's such O read as a zero.
PageReading withMisreadZerosRead(PageReading reading);

}  // namespace quistra::engines
