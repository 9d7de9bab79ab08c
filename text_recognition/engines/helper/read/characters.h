// The characters of the engine's UTF-8 readings, as code points.
#pragma once

#include <cstddef>
#include <string_view>

namespace quistra::engines {

// Calls `each(code)` for every character of the UTF-8 `text` in turn, until `each` returns
// false or the text ends; an invalid or cut sequence ends it too.
template <typename Each>
void forEachCharacter(std::string_view text, Each&& each) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : 4;
    if (i + length > text.size()) return;
    unsigned code = length == 1 ? lead : length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    if (!each(code)) return;
    i += length;
  }
}

}  // namespace quistra::engines
