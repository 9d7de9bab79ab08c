// The Unicode questions that word splitting and trimming ask of a UTF-8 string, answered
// by ICU. Ill-formed UTF-8 never fails: each ill-formed byte sequence counts as one
// U+FFFD, which is neither white space nor trimmed.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quistra {

// The boundaries between the extended grapheme clusters (UAX #29) of `text`, as UTF-8
// byte offsets, first 0 and last text.size(); just {0} for the empty text.
std::vector<std::size_t> characterBoundaries(std::string_view text);

// Whether the character (one grapheme cluster) is white space: its first code point
// has the Unicode White_Space property. False for the empty text.
bool isWhiteSpaceCharacter(std::string_view character);

// Whether a code point belongs to the white-space-and-newline set that trims texts:
// general category Z (Zs, Zl, Zp), U+0009 to U+000D, and U+0085.
bool isWhitespaceOrNewline(char32_t codePoint);

// `text` without the code points of the white-space-and-newline set at its two ends;
// a view into `text`.
std::string_view trimmingWhitespacesAndNewlines(std::string_view text);

}  // namespace quistra
