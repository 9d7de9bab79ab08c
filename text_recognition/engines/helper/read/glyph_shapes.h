// Glyphs the engine misreads where the ink tells them apart.
//
// A monospace font's zero drawn with a dot inside (DejaVu Sans Mono's, Liberation Mono's:
// a terminal's `ps` columns, times like "00:00:00"). Read alone, with no digits beside it
// in its word, the engine takes it for another round glyph ("6", "8", "Q", "@", "ic)"),
// and now and then inside a word too ("06:00:00", "90:00:00"). Its ink tells it: a ring
// taller than wide around a dot that touches nothing, in the middle of the ring's hole.
// No letter or other digit is drawn so (a 6's and a 9's one hole is at one end and empty,
// an 8 has two, an O or a plain 0 an empty one, an @ is as wide as tall and its inner
// stroke joins the ring).
#pragma once

#include <string>
#include <vector>

#include <leptonica/allheaders.h>

#include "text_recognition/engines/helper/read/glued_words.h"
#include "text_recognition/engines/protocol/page_text.h"

namespace quistra::engines {

// The ring at most kZeroRingWidthShare as wide as tall and at least kZeroLeastRing pixels
// tall; in a word that holds other letters (some of them taller or reaching lower) at
// least kZeroInWordHeightShare as tall as the word's box; the dot at most kZeroDotShare of
// the ring's width and height each way, its middle within the middle half of the ring and
// inside the ring's hole, where the hole is at least kZeroHoleShare of the ring's height.
inline constexpr double kZeroRingWidthShare = 0.8;
inline constexpr int kZeroLeastRing = 5;
inline constexpr double kZeroInWordHeightShare = 0.6;
inline constexpr double kZeroDotShare = 0.4;
inline constexpr double kZeroHoleShare = 0.5;
inline constexpr int kZeroLeastContrast = 48;

// Whether the ink inside the box on the page (8-bit, dark on light) is one dotted zero:
// exactly a ring and the dot inside it.
bool isDottedZero(PIX* page, const PixelBox& box);

// Whether a word read so may hold a dotted zero read as another glyph: a digit in it, and
// one of the glyphs the engine takes such a zero for (its letters need be asked for only
// then).
bool mayHoldDottedZero(const std::string& text);

// The word and its letters (`letters` spelling `word`, else nothing changes) with each
// letter that sits on a dotted zero in the word's ink read "0"; and a word whose ink is
// one dotted zero (boxed at most as wide as tall: the engine's box of a lone glyph is
// loose) read "0" whatever its letters.
void readDottedZeros(PIX* page, WordReading& word, std::vector<ReadLetter>& letters);

// A capital S read as a five: a terminal's `ps` state column ("S" after a number, read
// "2920S" glued and then "29205", or alone as "5"). A five's top is a flat bar that runs
// from its stem across most of the glyph; an S's top is a curve whose first row of ink is
// short and starts well inside it. A word read "5" whose ink is one mark and whose top
// row of ink starts at least kEssTopIndent of the mark's width right of its leftmost ink
// and spans at most kEssTopSpan of it, and whose leftmost ink in its upper half (a five's
// stem, an S's upper bowl) begins at least kEssBowlDrop of its height below its top, is an
// "S" (a proportional font's five, whose lower terminal reaches left of its stem, has its
// top row start inside the mark too, but long; a blurred five's, short, but its stem
// reaches the top).
inline constexpr double kEssTopIndent = 0.2;
inline constexpr double kEssTopSpan = 0.6;
inline constexpr double kEssBowlDrop = 0.15;
inline constexpr int kEssLeastHeight = 8;
bool isRoundTopped(PIX* page, const PixelBox& box);

// The line's words with each lone "5" that is round at the top read "S".
std::vector<WordReading> withEssesRead(PIX* page, std::vector<WordReading> words);

// A monospace font's small l read as a capital L at a word's start ("Lrwxrwxrwx" in a
// listing, "Like" in an editor): the engine takes its foot for an L's. An L's stem is its
// left edge; a monospace l's stands in the middle of its cell, its top serif reaching left
// of it. A word read starting "L" and then a small letter whose first mark of ink (at least
// kEllLeastHeightShare of the word's height) has its stem (the column of the most ink) at
// least kEllStemInset of the mark's width right of the mark's left edge starts with "l".
inline constexpr double kEllStemInset = 0.3;
inline constexpr double kEllLeastHeightShare = 0.6;
bool hasStemInside(PIX* page, const PixelBox& box);

// The line's words with each such L read "l".
std::vector<WordReading> withEllsRead(PIX* page, std::vector<WordReading> words);

}  // namespace quistra::engines
