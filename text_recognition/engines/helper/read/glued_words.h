// Words the engine glued together. The engine reads a space that is a little narrower
// than the others on its line as no space at all: a date beside its day ("Jan1" for
// "Jan 1"), two short words of prose ("sucha", "minread"), a slide's "Bycontrast". The
// ink still shows the gap (the engine's own letter boxes are too loose to). A word is cut
// where a run of columns without ink inside its box is as wide as a space: at least
// kGluedGapOfSpace of the narrowest space
// between the line's words and kGluedGapOfHeight of the word's height, and at least
// kGluedGapOfLetters times both the widest of its other gaps between letters and its
// usual gap (a monospace font's narrow letters stand well apart, but all of them alike);
// never beside a sign that stands inside words (a dot, a slash, a bracket, a quote).
#pragma once

#include <string>
#include <vector>

#include <leptonica/allheaders.h>

#include "text_recognition/engines/protocol/page_text.h"

namespace quistra::engines {

inline constexpr double kGluedGapOfSpace = 1.0;
inline constexpr double kGluedGapOfHeight = 0.4;
inline constexpr double kGluedGapOfLetters = 2.5;
inline constexpr int kGluedLeastContrast = 48;

// One letter (a symbol, as the engine reads it) of a word: its text and box.
struct ReadLetter {
  std::string text;  // UTF-8
  PixelBox box;
};

// Whether the word boxed so on the page holds a blank wide enough to be cut at on any
// line (its letters need be asked for only then: asking costs the engine's time).
bool mayBeGlued(PIX* page, const PixelBox& box);

// A line's words with each word cut where its letters stand a space apart; `letters[i]`
// are the letters of `words[i]` (a word whose letters do not spell it is left whole).
// Each piece keeps its word's rating and its height; it spans its word's box from the
// blank before it to the blank after it.
std::vector<WordReading> withGluedWordsCut(PIX* page, std::vector<WordReading> words,
                                           const std::vector<std::vector<ReadLetter>>& letters);

}  // namespace quistra::engines
