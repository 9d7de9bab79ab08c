/*
 * Takes the sequence length and the bounds of the second byte from the lead byte, then shifts in
 * six bits per continuation byte: E2 80 A8 goes 0x2, 0x80, 0x2028.
 */
#include "transcription/utf8.h"

namespace velloran {

DecodedCodePoint decodeUTF8(std::string_view text, std::size_t position) {
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byteAt(position);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t length = 0;
  char32_t codePoint = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // A stray continuation byte, C0, C1 or anything from F5 up cannot start a character.
    return {0, 1, false};
  }

  for (std::size_t i = 1; i < length; ++i) {
    if (position + i >= text.size()) return {0, i, false};
    const unsigned char next = byteAt(position + i);
    const unsigned char min = i == 1 ? low : 0x80;
    const unsigned char max = i == 1 ? high : 0xBF;
    // The rejected byte is left out of the length, since it may itself start a character: E2 41
    // gives length 1.
    if (next < min || next > max) return {0, i, false};
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return {codePoint, length, true};
}

}  // namespace velloran
