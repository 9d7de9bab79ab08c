// Decoding UTF-8 text one code point at a time, strictly (no overlong forms, no
// surrogates, nothing above U+10FFFF).
#pragma once

#include <cstddef>
#include <string_view>

namespace velloran {

struct DecodedCodePoint {
  char32_t codePoint = 0;  // meaningful only when valid
  std::size_t length = 1;  // bytes taken; for an invalid sequence, its maximal valid prefix (at least 1)
  bool valid = false;
};

// The code point that starts at text[position] (position < text.size()).
DecodedCodePoint decodeUTF8(std::string_view text, std::size_t position);

}  // namespace velloran
