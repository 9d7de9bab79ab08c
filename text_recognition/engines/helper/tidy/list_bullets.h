// List bullets (a solid dot or square before an item) are not words, but the text
// engine reads them as a letter or a sign ("e" for "•", "o", "+", "*", ...). This drops
// them, deciding by their ink on the page the engine read, never by the reading: a real
// "*", "°", "o" or full stop at the start of a line stays.
#pragma once

#include "text_recognition/engines/protocol/page_text.h"
#include "text_recognition/engines/helper/common/pix_handle.h"

namespace quistra::engines {

// A bullet is at most this share of the height of the line's other words (a status dot
// or a solid arrow nearly as tall as the small letters, too)...
inline constexpr double kBulletHeightShare = 0.7;
// ...and its middle lies above this share of the line's height, from the line's top: a
// bullet stands at the middle of the small letters, a full stop on the baseline.
inline constexpr double kBulletMiddleShare = 0.72;
// Its ink fills at least this share of its convex hull (a disc or a square nearly all of
// it, even a disc of 5 pixels; a plus sign about half, an asterisk a third).
inline constexpr double kBulletSolidity = 0.7;

// Whether the line's first word is a list bullet: its ink on `page` (the 8-bit gray or
// 1-bit page the engine read: dark ink on a light ground) is one solid blob (each row
// and each column of it one unbroken run, so no ring, hole or spoke, and filling its
// convex hull), roughly square, small beside the line's other words, in the middle band of the
// line, with a gap before the next word, and at least one word after it.
bool startsWithBullet(const LineReading& line, PIX* page);

// The page reading with the bullet removed from every line that starts with one.
PageReading withoutListBullets(PageReading reading, PIX* page);

}  // namespace quistra::engines
