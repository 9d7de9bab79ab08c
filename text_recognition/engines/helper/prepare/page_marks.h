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

// What was painted over, for tests.
struct ErasedMarks {
  int rulePixels = 0;
  int bars = 0;
};

// Paints the rules and bars of `page` (8 bits, dark marks on a white ground, letters
// about `letterHeight` pixels tall) white, in place.
ErasedMarks eraseNonTextMarks(PIX* page, int letterHeight);

}  // namespace quistra::engines
