/*
 * Pins down a strict base64 decoder that answers with bytes or with no value. Fixed tables give it
 * good and malformed text, a sweep puts foreign bytes into a good text, and the last test encodes
 * pseudo-random bytes and expects them back. That encoder is written out in the test, so the
 * decoder is checked against separate code.
 */
#include "text_recognition/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quistra::testing {
namespace {

// Copies by iterator range, so zero bytes survive and the result can be compared with a
// std::string.
std::string asText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct Valid {
  std::string encoded;
  std::string decoded;
};

TEST(Base64, DecodesStrictText) {
  const Valid cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
      {"+/+/", "\xfb\xff\xbf"},
      {"AAAA", std::string(3, '\0')},
      // Leftover bits that encode no byte are ignored.
      {"Zh==", "f"},
      {"Zm9=", "fo"},
  };
  for (const Valid& c : cases) {
    const auto bytes = decodeBase64(c.encoded);
    ASSERT_TRUE(bytes.has_value()) << c.encoded;
    EXPECT_EQ(asText(*bytes), c.decoded) << c.encoded;
  }
}

TEST(Base64, RejectsAnythingButTheAlphabetAndFinalPadding) {
  // The case with NUL bytes states its length of 8; as a plain literal it would end at the first
  // NUL and become the valid "Zm9v".
  const std::string cases[] = {
      "Zm9v\nYmFy",          // wrapped line
      "Zm9vYmFy\n",          // trailing line break
      "Zm9vYmFy\r\n",
      " Zm9vYmFy",           // leading space
      "Zm9vYmFy ",           // trailing space
      "Zm9v YmFy",
      "\tZm9v",
      "data:image/png;base64,Zm9v",
      "Zm9-",                // URL-safe alphabet
      "Zm9_",
      "Zm9v=",               // padding beyond a full group
      "Zm9vY",               // length not a multiple of four
      "Zm9vYg",              // unpadded
      "Zm9vYmE",
      "Zg=a",                // alphabet after padding
      "Z===",
      "====",
      "Zg==Zm9v",            // padding inside
      "Zm=v",
      std::string("Zm9v\0\0\0\0", 8),
      "Zm9\xc3\xa9",
      "Zm9v\x80xyz",
  };
  for (const std::string& text : cases) EXPECT_FALSE(decodeBase64(text).has_value()) << text;
}

TEST(Base64, EveryByteValueOutsideTheAlphabetRejectsInEveryPosition) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int byte = 0; byte < 256; ++byte) {
    // The search covers the 64 characters and no terminator, so byte 0 counts as foreign and is
    // tried too.
    if (alphabet.find(static_cast<char>(byte)) != std::string::npos) continue;
    for (std::size_t position = 0; position < 12; ++position) {
      std::string text = "QUJDREVGR0hJ";  // "ABCDEFGHI"
      text[position] = static_cast<char>(byte);
      if (byte == '=' && position >= 10) continue;  // valid padding there
      EXPECT_FALSE(decodeBase64(text).has_value()) << byte << " at " << position;
    }
  }
}

TEST(Base64, RoundTripsRandomBytesOfEveryLengthRemainder) {
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 random(7);
  // The remainders modulo 3 are 1, 2, 0, 1, 2, 1 and 2, so both padded endings and the unpadded
  // one occur.
  for (std::size_t length : {1u, 2u, 3u, 4u, 5u, 100u, 65537u}) {
    std::vector<std::uint8_t> bytes(length);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    std::string text;
    for (std::size_t i = 0; i < length; i += 3) {
      // Three bytes fill 24 bits from the top, missing ones leaving zeros. A lone 0x66 gives
      // 0x660000, whose first two groups of six bits are 25 and 32, so the text is "Zg==".
      std::uint32_t word = std::uint32_t{bytes[i]} << 16;
      if (i + 1 < length) word |= std::uint32_t{bytes[i + 1]} << 8;
      if (i + 2 < length) word |= bytes[i + 2];
      text += alphabet[(word >> 18) & 63];
      text += alphabet[(word >> 12) & 63];
      text += i + 1 < length ? alphabet[(word >> 6) & 63] : '=';
      text += i + 2 < length ? alphabet[word & 63] : '=';
    }
    const auto decoded = decodeBase64(text);
    ASSERT_TRUE(decoded.has_value()) << length;
    EXPECT_EQ(*decoded, bytes) << length;
  }
}

}  // namespace
}  // namespace quistra::testing
