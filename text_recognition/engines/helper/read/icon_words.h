// Icons are not words. A screen's icons (a gear, a bell, a status dot, an avatar's
// initials ring) are read by the engine as a lone sign: "@", "©", "®", "¢", "™", "¥",
// "§", "«", "»", alone or a few together (never "°", which opens lines of text). Such a
// word, made only of these signs and rated below kIconConfidence, is dropped; a sign
// inside a word (an e-mail address, a "©2024") stays.
//
// And an icon that opens a line before a wide gap (a sidebar's gear before "Settings",
// read as "&", "=" or "*"): a first word of one or two signs, no letter or digit, whose
// next word starts at least kIconGap of that word's height to its right. A sign that
// opens a line of text ("* required field", "- item", "$ ls") stands a space away.
// A sign a little nearer, at least kLoneIconGap of the height, is an icon too when no
// other gap on its line is about as wide (within kSameSpace of it either way): a chat's
// channel sign ("# bash", "# curl" before its count, "# glibc" before the channel's
// topic) stands further from its name than the line's spaces, or on a line of no other
// space; a code comment's "# some words" stands one space away, like its words.
#pragma once

#include <string_view>
#include <vector>

#include "text_recognition/engines/protocol/page_text.h"

namespace quistra::engines {

inline constexpr float kIconConfidence = 95.0f;

inline constexpr double kIconGap = 1.0;
inline constexpr double kLoneIconGap = 0.75;
inline constexpr double kSameSpace = 1.5;

// A round or square icon (a radio button, a checkbox, an avatar's ring) read as one
// round letter or sign ("O", "o", "0", "Q", "@", "©", "®") boxed as a square: no letter
// O or digit 0 is as wide as it is tall.
inline constexpr double kSquareTolerance = 0.1;
inline constexpr int kLeastIconSide = 8;

// A monospace font's dotted or slashed zero (a column of a terminal's `ps`, a table) is
// read as a lone "©", "@" or "®" boxed at most kZeroWidthShare as wide as tall, where
// the signs (and an icon's ring) are about as wide as they are tall. Such a reading
// between two words that hold digits is a "0"; elsewhere (a status dot before a name) it
// is left to the icon test.
inline constexpr double kZeroWidthShare = 0.7;
bool mayBeZero(std::string_view text, const PixelBox& box);

// The line with each such zero read as "0"; which of its words were.
std::vector<bool> readZeros(std::vector<WordReading>& words);

// Whether a word the engine read, rated `confidence` (0 to 100) and boxed so, is an icon.
bool isIconWord(std::string_view text, float confidence, const PixelBox& box);

// The page reading without the icons that open a line before a wide gap.
PageReading withoutLeadingIcons(PageReading reading);

}  // namespace quistra::engines
