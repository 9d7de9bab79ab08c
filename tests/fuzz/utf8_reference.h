// The oracle for text that is not valid UTF-8: each maximal subpart of an ill-formed
// sequence becomes one U+FFFD (the Unicode Standard's recommended practice, chapter 3,
// "U+FFFD Substitution of Maximal Subparts"), checked byte by byte against the table of
// well-formed sequences (Table 3-7).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

// The length of the well-formed sequence starting at text[at], or 0 when none does; in
// that case `subpart` receives the length of the maximal subpart (at least 1).
inline std::size_t wellFormedLength(std::string_view text, std::size_t at, std::size_t& subpart) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(at);
  subpart = 1;
  if (b0 <= 0x7F) return 1;
  struct Row {
    unsigned char lo0, hi0, lo1, hi1;
    std::size_t length;
  };
  static constexpr Row rows[] = {
      {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
      {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
      {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
  };
  for (const Row& row : rows) {
    if (b0 < row.lo0 || b0 > row.hi0) continue;
    for (std::size_t i = 1; i < row.length; ++i) {
      if (at + i >= text.size()) return 0;
      unsigned char b = byte(at + i);
      unsigned char lo = i == 1 ? row.lo1 : 0x80, hi = i == 1 ? row.hi1 : 0xBF;
      if (b < lo || b > hi) return 0;
      subpart = i + 1;
    }
    return row.length;
  }
  return 0;
}

inline bool isValidUtf8(std::string_view text) {
  for (std::size_t at = 0, subpart = 0; at < text.size();) {
    std::size_t n = wellFormedLength(text, at, subpart);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

inline std::string replacingInvalidUtf8(std::string_view text) {
  std::string out;
  for (std::size_t at = 0, subpart = 0; at < text.size();) {
    std::size_t n = wellFormedLength(text, at, subpart);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      at += subpart;
    } else {
      out.append(text.substr(at, n));
      at += n;
    }
  }
  return out;
}

}  // namespace support
