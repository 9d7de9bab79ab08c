#include "transcription/trim.h"

#include "transcription/utf8.h"

namespace velloran {

bool isWhitespaceOrNewline(char32_t c) {
  if (c >= 0x09 && c <= 0x0D) return true;
  switch (c) {
    case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x202F: case 0x205F: case 0x3000:
    case 0x2028: case 0x2029:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Bytes of the white-space character that ends text[0, end), or 0 when the text is
// empty there or its last character is not white space (or not valid UTF-8).
std::size_t trailingWhitespaceLength(std::string_view text, std::size_t end) {
  // A character is at most four bytes: find where the last one starts.
  for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
    const auto byte = static_cast<unsigned char>(text[end - length]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const DecodedCodePoint decoded = decodeUTF8(text.substr(0, end), end - length);
    return decoded.valid && decoded.length == length && isWhitespaceOrNewline(decoded.codePoint) ? length : 0;
  }
  return 0;
}

}  // namespace

std::string_view trimmingWhitespacesAndNewlines(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const DecodedCodePoint decoded = decodeUTF8(text, begin);
    if (!decoded.valid || !isWhitespaceOrNewline(decoded.codePoint)) break;
    begin += decoded.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t length = trailingWhitespaceLength(text, end);
    if (length == 0) break;
    end -= length;
  }
  return text.substr(begin, end - begin);
}

}  // namespace velloran
