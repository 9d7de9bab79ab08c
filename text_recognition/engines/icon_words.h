// Icons are not words. A screen's icons (a gear, a bell, a status dot, an avatar's
// initials ring) are read by the engine as a lone sign: "@", "©", "®", "¢", "™", "¥",
// "§", "«", "»", alone or a few together (never "°", which opens lines of text). Such a
// word, made only of these signs and rated below kIconConfidence, is dropped; a sign
// inside a word (an e-mail address, a "©2024") stays.
#pragma once

#include <string_view>

namespace quistra::engines {

inline constexpr float kIconConfidence = 95.0f;

// Whether a word the engine read, rated `confidence` (0 to 100), is an icon.
bool isIconWord(std::string_view text, float confidence);

}  // namespace quistra::engines
