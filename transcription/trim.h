// Trimming white space and newlines from both ends of a UTF-8 text.
#pragma once

#include <string_view>

namespace velloran {

// Membership in the white-space-and-newline set: the Unicode separators (general
// category Z: space separators, U+2028, U+2029), U+0009 to U+000D, and U+0085.
bool isWhitespaceOrNewline(char32_t codePoint);

// `text` without the leading and trailing characters of that set; what lies between
// stays untouched. Bytes that do not decode as UTF-8 count as characters outside the
// set, so trimming stops at them.
std::string_view trimmingWhitespacesAndNewlines(std::string_view text);

}  // namespace velloran
