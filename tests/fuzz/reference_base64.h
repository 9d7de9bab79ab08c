// A deliberately simple base64 decoder (RFC 4648, standard alphabet), the oracle the
// differential fuzz target holds the program's strict decoder against. It is written for
// obviousness, not speed: one character at a time into a bit accumulator, no tables.
//
// Strict: every byte must be a letter of the alphabet or trailing padding; white space,
// line breaks, the URL-safe letters and any other byte anywhere reject the whole text.
// The two choices RFC 4648 leaves to the decoder are parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace support {

struct Base64Rules {
  // Text whose length is not a multiple of four (padding left off) is rejected.
  bool requirePadding = true;
  // The bits of the last character that fall past the last byte must be zero
  // ("QQ==" decodes, "QR==" is rejected).
  bool rejectNonZeroTrailingBits = false;
};

inline int referenceBase64Value(char c) {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t at = alphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

inline std::optional<std::vector<std::uint8_t>> referenceBase64Decode(std::string_view text,
                                                                      Base64Rules rules = {}) {
  // Split off the padding: at most two '=' at the very end, none anywhere else.
  std::size_t pads = 0;
  while (pads < text.size() && text[text.size() - 1 - pads] == '=') ++pads;
  if (pads > 2) return std::nullopt;
  std::string_view body = text.substr(0, text.size() - pads);

  // A quantum of four characters carries three bytes; a final partial quantum of two or
  // three characters carries one or two. One character alone carries no whole byte.
  std::size_t partial = body.size() % 4;
  if (partial == 1) return std::nullopt;
  std::size_t neededPads = partial == 0 ? 0 : 4 - partial;
  if (pads != 0 && pads != neededPads) return std::nullopt;  // padding that does not complete the quantum
  if (rules.requirePadding && pads != neededPads) return std::nullopt;

  std::vector<std::uint8_t> out;
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (char c : body) {
    int value = referenceBase64Value(c);
    if (value < 0) return std::nullopt;  // outside the alphabet, '=' inside the text included
    accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xFF));
    }
    accumulator &= (1u << bits) - 1;  // keep only the bits not yet written
  }
  if (rules.rejectNonZeroTrailingBits && accumulator != 0) return std::nullopt;
  return out;
}

}  // namespace support
