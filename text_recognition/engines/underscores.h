// Underscores the engine reads as spaces. Tesseract's model reads an underscore between
// two words of code ("expand_tabs", "break_long_words") as the space it stands in, and
// splits the word in two. Told from the page's ink: a space between two words of a line
// holds no ink, the place of an underscore holds one thin stroke at the foot of the
// line, across the gap. An underline runs under the letters beside the gap as well, and
// is left as it is.
#pragma once

#include "text_recognition/engines/page_text.h"
#include "text_recognition/engines/pix_handle.h"

namespace quistra::engines {

// An underscore's stroke spans at least this share of the columns of the gap...
inline constexpr double kUnderscoreSpan = 0.75;
// ...is at most this share of the letter height thick (and 3 pixels)...
inline constexpr double kUnderscoreThickness = 0.3;
// ...and lies in the lower part of the line: its top below this share of the line's
// height from the line's top. The gap is at most kUnderscoreGapLetters letter heights wide.
inline constexpr double kUnderscoreLow = 0.6;
inline constexpr double kUnderscoreGapLetters = 2.0;
// An underline: the stroke's rows are inked under this share of the columns of the
// letters on either side of the gap (an underscore has only descenders there).
inline constexpr double kUnderlineShare = 0.6;

// Whether the gap between `left` and `right`, neighbours on one line of `page` (8 bits,
// dark ink on a light ground; letters about `letterHeight` pixels tall), holds an
// underscore.
bool underscoreBetween(PIX* page, const PixelBox& left, const PixelBox& right, int letterHeight);

// The reading with every pair of neighbours an underscore parts made one word ("a_b"):
// its box the union, its rating the lower.
PageReading withUnderscoresRead(PageReading reading, PIX* page, int letterHeight);

}  // namespace quistra::engines
