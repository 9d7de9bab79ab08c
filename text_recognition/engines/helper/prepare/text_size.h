// How tall the text of a page is, and the scale at which the engine reads it best.
// Tesseract's LSTM model misreads small letters (debian.org as debian.ora, a full stop as
// a comma): a screen's 12 to 15 pixel text reads far better at one and a half times its
// size, a screen-share frame's downscaled text at twice. Large text is left as it is:
// the engine brings every line to its own height, and a bigger page costs more.
#pragma once

#include "text_recognition/engines/helper/common/pix_handle.h"

namespace quistra::engines {

// Measured on screens rendered by Chromium (letters measured as below): letters up to
// kTinyLetter pixels (a screen-share frame's downscaled text) read best at twice their
// size, letters up to kSmallLetter (12 to 16 pixel UI text) at one and a half times (at
// twice, the engine starts to split words at their punctuation and underscores), and
// taller ones as they are.
inline constexpr int kTinyLetter = 5;
inline constexpr int kSmallLetter = 13;
inline constexpr double kTinyScale = 2.0;
inline constexpr double kSmallScale = 1.5;
// A scaled page stays within this many pixels (and Tesseract's 32767 a side).
inline constexpr double kMostScaledPixels = 40e6;

// The median height of the letter-like marks (connected ink, 3 to 300 pixels tall, not
// much wider than tall) of a page of dark marks on a light ground (8-bit); 0 when there
// are none.
int medianLetterHeight(PIX* page);

// The scale for a page of this size whose letters are this tall (above), within
// kMostScaledPixels; 1 when the letters are tall enough already, or unknown (0).
double readingScale(int letterHeight, int width, int height);

// The page scaled by `scale` (linear interpolation of its gray), or a copy at 1.
PixHandle scaledPage(PIX* page, double scale);

}  // namespace quistra::engines
