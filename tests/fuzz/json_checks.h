// Checks the fuzz targets make of every JSON document the programs write, beyond "a
// parser accepts it": the form both programs promise (compact, every '/' escaped,
// characters from U+0020 up written as themselves, the escapes they name).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace support {

[[noreturn]] inline void fuzzFailure(const char* what, std::string_view document) {
  std::fprintf(stderr, "FINDING: %s\ndocument (%zu bytes): %.*s\n", what, document.size(),
               static_cast<int>(document.size() > 2000 ? 2000 : document.size()), document.data());
  std::abort();
}

inline void fuzzCheck(bool condition, const char* what, std::string_view document) {
  if (!condition) fuzzFailure(what, document);
}

// No white space between tokens, no raw '/', no six-character escape of a character that
// has a two-character one or that could be written as itself.
inline void checkCompactForm(std::string_view json) {
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (!inString) {
      fuzzCheck(c != ' ' && c != '\t' && c != '\n' && c != '\r', "white space between tokens", json);
      if (c == '"') inString = true;
      continue;
    }
    if (c == '"') {
      inString = false;
    } else if (c == '/') {
      fuzzFailure("a slash written without its escape", json);
    } else if (c == '\\') {
      fuzzCheck(i + 1 < json.size(), "an escape cut short", json);
      char e = json[++i];
      if (e == 'u') {
        fuzzCheck(i + 4 < json.size(), "a six-character escape cut short", json);
        unsigned value = static_cast<unsigned>(std::strtoul(std::string(json.substr(i + 1, 4)).c_str(), nullptr, 16));
        fuzzCheck(value < 0x20, "a six-character escape of a character from U+0020 up", json);
        fuzzCheck(value != '\n' && value != '\r' && value != '\t' && value != '\b' && value != '\f',
                  "a six-character escape of a character with a two-character one", json);
        i += 4;
      } else {
        fuzzCheck(e == '"' || e == '\\' || e == '/' || e == 'n' || e == 'r' || e == 't' || e == 'b' || e == 'f',
                  "an escape neither program writes", json);
      }
    }
  }
}

}  // namespace support
