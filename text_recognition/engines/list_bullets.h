// List bullets (a filled dot or square before an item) are not words, but the text
// engine reads them as a letter or a sign ("e", "o", "+", "*", ...). This drops them.
#pragma once

#include "text_recognition/engines/page_text.h"

namespace quistra::engines {

// Whether the line's first word is a list bullet: one character that the engine
// gives for a dot or a square, a roughly square box at most kBulletHeightShare of the
// median height of the line's other words, a gap before the next word, and at least
// one word after it.
bool startsWithBullet(const LineReading& line);

inline constexpr double kBulletHeightShare = 0.55;

// The page with the bullet removed from every line that starts with one.
PageReading withoutListBullets(PageReading page);

}  // namespace quistra::engines
