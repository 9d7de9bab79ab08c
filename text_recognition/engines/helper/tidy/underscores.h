// Underscores the engine reads as spaces. Tesseract's model reads an underscore between
// two words of code ("expand_tabs", "break_long_words") as the space it stands in, and
// splits the word in two. Told from the page's ink: a space between two words of a line
// holds no ink, the place of an underscore holds one thin stroke at the foot of the
// line, across the gap. An underline runs under the letters beside the gap as well, and
// is left as it is.
#pragma once

#include "text_recognition/engines/protocol/page_text.h"
#include "text_recognition/engines/helper/common/pix_handle.h"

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
// An end's stroke counts as many underscores as letter widths it spans, rounded up from
// three quarters of one (the space an underline runs on across counts none).
inline constexpr double kUnderscoreRounding = 0.25;

// Whether the gap between `left` and `right`, neighbours on one line of `page` (8 bits,
// dark ink on a light ground; letters about `letterHeight` pixels tall), holds an
// underscore.
bool underscoreBetween(PIX* page, const PixelBox& left, const PixelBox& right, int letterHeight);

// The underscores at the ends of a word ("__init__", "_wrap"), which the engine reads
// short ("_init_") or drops ("wrap"): the stroke low in the line that runs on from the
// word's first or last letter, looked for between `leftLimit` and `rightLimit` (its
// neighbours' edges), counted in the width of the word's own letters (a monospace font's
// cell; in a proportional one about an underscore's width). Never fewer than the engine
// read; the box takes in the strokes. A word without letters, or underlined (its letters
// stand on the same stroke), stays as it was; so does an end read as a full stop or a
// comma, whose ink at the foot is the sign's.
WordReading withUnderscoresAtEnds(PIX* page, WordReading word, int leftLimit, int rightLimit, int letterHeight);

// The reading with every pair of neighbours an underscore parts made one word ("a_b"),
// its box the union, its rating the lower; a word of underscores alone joined to the word
// it touches; then each word's underscores at its ends counted (above).
PageReading withUnderscoresRead(PageReading reading, PIX* page, int letterHeight);

}  // namespace quistra::engines
