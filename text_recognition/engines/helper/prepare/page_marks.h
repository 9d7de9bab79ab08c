// Marks on a screen that are not text: rules (a table's grid, a card's border, a line
// under a heading) and solid bars (a chart's bars, a progress bar). The engine reads
// them as letters, glues them onto the words beside them, or lets a rule merge the
// lines above and below it; they are painted over with the ground before it reads.
#pragma once

#include "text_recognition/engines/helper/common/pix_handle.h"

namespace quistra::engines {

// A rule is at most this thick...
inline constexpr int kMostRuleThickness = 3;
// ...and at least this many letter heights long (and kLeastRuleLength pixels).
inline constexpr int kRuleLetters = 4;
inline constexpr int kLeastRuleLength = 24;
// A bar is a solid lying rectangle: its ink fills this share of its box, and each of its
// rows and columns this share of its length; it is at least this many letter heights
// and pixels long, this many times as long as it is thick, and this thick (thinner is a
// rule). Standing bars are left alone: they are too like an l, an I or a |.
inline constexpr double kBarFill = 0.9;
inline constexpr double kBarLineFill = 0.8;
inline constexpr double kBarLetters = 4;
inline constexpr int kLeastBarLength = 40;
inline constexpr int kBarElongation = 3;
inline constexpr int kLeastBarThickness = 3;

// An outline is a thin closed mark around letters: a badge's or a button's edge, a
// frame around a window (at the image's edge too). Its ink is at most
// kMostOutlineThickness pixels thick on average along its sides, it is at least
// kOutlineLetters letter heights wide and kOutlineHeight tall, and its box holds a mark at
// least kEnclosedLetter letter heights tall that does not touch it. Read, its sides are
// letters glued onto the words inside ("(required", "Coptional", "ldrwxr-xr-x").
inline constexpr double kMostOutlineThickness = 3;
inline constexpr double kOutlineLetters = 1.5;
inline constexpr double kOutlineHeight = 1.2;
inline constexpr double kEnclosedLetter = 0.4;
// It is closed: each of its four edge bands, kOutlineBand pixels deep, is inked across
// kOutlineSideInk of its length (a badge's round ends across about two thirds; two grid
// lines crossing, or a letter, are not).
inline constexpr int kOutlineBand = 3;
inline constexpr double kOutlineSideInk = 0.5;
// An empty checkbox is a square outline (sides within kBoxSquareness of each other),
// kLeastBoxLetters to kMostBoxLetters letter heights a side (larger than a lower-case
// o), each of its four edge bands inked across kBoxSideInk of its length and each of its
// corners inked (an O or a 0 is round: its corners are empty, its top and bottom bands
// inked across half of it), its inside empty. Read, it is a "(" or a "["
// before the name beside it.
inline constexpr double kBoxSquareness = 0.15;
inline constexpr double kLeastBoxLetters = 1.6;
inline constexpr double kMostBoxLetters = 2.5;
inline constexpr double kBoxSideInk = 0.8;

// What was painted over, for tests.
struct ErasedMarks {
  int rulePixels = 0;
  int bars = 0;
  int outlines = 0;
  int checkboxes = 0;
};

// Paints the rules, bars, outlines and empty checkboxes of `page` (8 bits, dark marks on
// a white ground, letters about `letterHeight` pixels tall) white, in place.
ErasedMarks eraseNonTextMarks(PIX* page, int letterHeight);

}  // namespace quistra::engines
