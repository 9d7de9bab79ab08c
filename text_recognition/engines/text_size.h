// How tall the text of a page is, and the scale at which the engine reads it best.
// Tesseract's LSTM model reads letters about 20 pixels tall best: a screen's 12 to 15
// pixel text (letters 7 to 11 pixels) reads far better at twice its size, and a
// screen-share frame's downscaled text better still at more. Large text is left as it
// is: the engine brings every line to its own height, and a bigger page costs more.
#pragma once

#include "text_recognition/engines/pix_handle.h"

namespace quistra::engines {

// The letter height the engine reads best, in pixels.
inline constexpr double kBestLetterHeight = 18.0;
// No page is scaled by more than this, nor when the gain is less than kLeastScale.
inline constexpr double kMostScale = 2.0;
inline constexpr double kLeastScale = 1.5;
// A scaled page stays within this many pixels (and Tesseract's 32767 a side).
inline constexpr double kMostScaledPixels = 40e6;

// The median height of the letter-like marks (connected ink, 3 to 300 pixels tall, not
// much wider than tall) of a page of dark marks on a light ground (8-bit); 0 when there
// are none.
int medianLetterHeight(PIX* page);

// The scale for a page of this size whose letters are this tall: kBestLetterHeight over
// the height, in steps of a half, at most kMostScale and within kMostScaledPixels;
// 1 when the letters are tall enough already, or unknown (0).
double readingScale(int letterHeight, int width, int height);

// The page scaled by `scale` (linear interpolation of its gray), or a copy at 1.
PixHandle scaledPage(PIX* page, double scale);

}  // namespace quistra::engines
