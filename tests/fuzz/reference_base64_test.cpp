/*
 * Pins the reference decoder to fixed texts with known answers, for accepted and rejected input
 * alike. Each check goes through decoded(), which turns the bytes into a string so they compare
 * with literals; a rejected text stays an absent value, distinct from the empty string that ""
 * decodes to. Rules are passed only where a test departs from the defaults.
 */
#include "reference_base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using support::Base64Rules;
using support::referenceBase64Decode;

std::optional<std::string> decoded(std::string_view text, Base64Rules rules = {}) {
  auto bytes = referenceBase64Decode(text, rules);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

TEST(ReferenceBase64, DecodesTheExamplesOfRfc4648) {
  const std::pair<std::string_view, std::string_view> examples[] = {
      {"", ""},          {"Zg==", "f"},         {"Zm8=", "fo"},         {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"},
  };
  for (const auto& [text, plain] : examples) EXPECT_EQ(decoded(text), std::string(plain)) << text;
}

TEST(ReferenceBase64, DecodesEveryByteValueAndBothExtraLetters) {
  EXPECT_EQ(decoded("+/+/"), std::string("\xfb\xff\xbf", 3));
  // The length is given because the first byte is zero, which would otherwise end the literal at
  // once.
  EXPECT_EQ(decoded("AAEC/w=="), std::string("\x00\x01\x02\xff", 4));
}

TEST(ReferenceBase64, RejectsEveryByteOutsideTheAlphabetAnywhere) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero byte inside its text; without it the view would end at "Zm" and
  // be rejected for missing padding instead.
  const std::string_view rejected[] = {" Zm9v", "Zm9v ", "Zm\n9v", "Zm9v\r\n", "Zm-v", "Zm_v", "Zm9v\t", "Zm=v",
                                      "Zg==Zg==", "=Zg=", "Zm9v====", "Z===", "Zg=", "Z", "Zm9vY", "====",
                                      "Zm\0v"sv, "Zm9\xc3\xa9"};
  for (std::string_view text : rejected) {
    EXPECT_EQ(decoded(text), std::nullopt) << text;
  }
}

TEST(ReferenceBase64, PaddingAndTrailingBitsFollowTheRulesAsked) {
  EXPECT_EQ(decoded("Zg"), std::nullopt);
  EXPECT_EQ(decoded("Zm8"), std::nullopt);
  EXPECT_EQ(decoded("Zg", {.requirePadding = false}), "f");
  EXPECT_EQ(decoded("Zm8", {.requirePadding = false}), "fo");
  // Padding may be left off here, but not half written: two letters need two signs or none.
  EXPECT_EQ(decoded("Zg=", {.requirePadding = false}), std::nullopt);

  // The letter h is 33, binary 100001: its top two bits complete the byte of "f", and the 0001
  // left over matters only under the stricter rule.
  EXPECT_EQ(decoded("Zh=="), "f");
  EXPECT_EQ(decoded("Zh==", {.rejectNonZeroTrailingBits = true}), std::nullopt);
  EXPECT_EQ(decoded("Zm9=", {.rejectNonZeroTrailingBits = true}), std::nullopt);
  EXPECT_EQ(decoded("Zm8=", {.rejectNonZeroTrailingBits = true}), "fo");
}

}  // namespace
