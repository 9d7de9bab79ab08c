/*
 * Scans JSON text once, tracking only whether it is inside a string, and blanks each number found
 * outside one. Other syntax is not checked here.
 */
#include "text_recognition/json_numbers.h"

namespace quistra {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isNumberCharacter(char c) { return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// Whether text[begin, end) is one number by the JSON grammar.
bool isJsonNumber(const std::string& text, std::size_t begin, std::size_t end) {
  std::size_t at = begin;
  auto digits = [&] {
    const std::size_t from = at;
    while (at < end && isDigit(text[at])) ++at;
    return at > from;
  };
  if (at < end && text[at] == '-') ++at;
  if (at < end && text[at] == '0') {
    // The call to digits() also moves past the digits. A leading zero takes the branch above
    // instead, so "01" stops at the 1 and fails the final end check.
    ++at;
  } else if (at >= end || !isDigit(text[at]) || !digits()) {
    return false;
  }
  if (at < end && text[at] == '.') {
    ++at;
    if (!digits()) return false;
  }
  if (at < end && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < end && (text[at] == '+' || text[at] == '-')) ++at;
    if (!digits()) return false;
  }
  return at == end;
}

}  // namespace

bool neutralizeNumbers(std::string& json, std::size_t length) {
  bool inString = false;
  for (std::size_t at = 0; at < length; ++at) {
    const char c = json[at];
    if (inString) {
      if (c == '\\') ++at;  // the escaped character cannot end the string
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '-' || isDigit(c)) {
      // Takes the longest run of number characters, so "1-2" is judged as one token and refused.
      std::size_t end = at;
      while (end < length && isNumberCharacter(json[end])) ++end;
      if (!isJsonNumber(json, at, end)) return false;
      json[at] = '0';
      // Padding keeps the length and every later offset unchanged: "-12.5" becomes "0" and four
      // spaces.
      for (std::size_t i = at + 1; i < end; ++i) json[i] = ' ';
      // The loop's own increment then lands on the first character after the number.
      at = end - 1;
    }
  }
  return true;
}

}  // namespace quistra
