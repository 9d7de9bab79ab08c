// Trimming white space and newlines, on UTF-8 text that may be invalid.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "transcription/trim.h"
#include "transcription/utf8.h"
#include "named_cases.h"

namespace velloran::testing {
namespace {

using velloran::testing::PrintTo;  // cases print as their names

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores and wants no duplicates within the suite.
struct TrimCase {
  const char* name;
  std::string text;
  std::string expected;
};

class Trim : public ::testing::TestWithParam<TrimCase> {};

// One call covers both ends, so each row shows what goes and what stays, including white space
// between words.
TEST_P(Trim, RemovesTheSetAtBothEndsOnly) {
  EXPECT_EQ(trimmingWhitespacesAndNewlines(GetParam().text), GetParam().expected);
}

// A hex escape in a literal runs on for as long as hex digits follow, so "\xA0x" is safe but a
// letter from a to f right after an escape would be swallowed by it. The rows on invalid bytes fix
// one rule: a byte that does not decode stops trimming at its end. "\xC0\xA0" would give 0x20 if
// its bits were simply joined, yet it is overlong and must stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, Trim,
    ::testing::Values(
        TrimCase{"Empty", "", ""},
        TrimCase{"NothingToTrim", "a b", "a b"},
        TrimCase{"AsciiControls", "\t\n\v\f\r x \r\f\v\n\t", "x"},
        TrimCase{"InnerSpacesStay", "  Hello world. \n", "Hello world."},
        TrimCase{"NextLine", "\xC2\x85x\xC2\x85", "x"},
        TrimCase{"NoBreakSpace", "\xC2\xA0x\xC2\xA0", "x"},
        TrimCase{"OghamSpace", "\xE1\x9A\x80x", "x"},
        TrimCase{"EnQuadToHairSpace", "\xE2\x80\x80\xE2\x80\x8Ax", "x"},
        TrimCase{"LineAndParagraphSeparators", "x\xE2\x80\xA8\xE2\x80\xA9", "x"},
        TrimCase{"NarrowAndMathSpaces", "\xE2\x80\xAF\xE2\x81\x9Fx", "x"},
        TrimCase{"IdeographicSpace", "\xE3\x80\x80x\xE3\x80\x80", "x"},
        TrimCase{"ZeroWidthSpaceIsNotWhiteSpace", "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},
        TrimCase{"ByteOrderMarkIsNotWhiteSpace", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
        TrimCase{"MongolianVowelSeparatorIsNotWhiteSpace", "\xE1\xA0\x8Ex", "\xE1\xA0\x8Ex"},
        TrimCase{"OtherControlsStay", "\x01x\x1F", "\x01x\x1F"},
        TrimCase{"AccentedLettersStay", " \xC3\xA9t\xC3\xA9 ", "\xC3\xA9t\xC3\xA9"},
        TrimCase{"OnlyWhiteSpace", " \t\xC2\xA0\xE3\x80\x80\n", ""},
        TrimCase{"InvalidByteStopsTrimming", " \xFF ", "\xFF"},
        TrimCase{"LoneContinuationBytes", "\x80 x \x80", "\x80 x \x80"},
        TrimCase{"TruncatedSequenceAtEnd", " x \xE3\x80", "x \xE3\x80"},
        TrimCase{"TruncatedSequenceBeforeSpace", "x\xE3\x80 ", "x\xE3\x80"},
        TrimCase{"OverlongSpaceIsNotSpace", "\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},
        TrimCase{"EncodedSurrogateIsNotSpace", " \xED\xA0\x80 ", "\xED\xA0\x80"},
        TrimCase{"ContinuationAfterSpaceIsNotPartOfIt", "x \x80", "x \x80"}),
    [](const auto& info) { return std::string(info.param.name); });

// One decoding from offset 0, with the result expected for valid or invalid bytes.
struct DecodeCase {
  const char* name;
  std::string bytes;
  bool valid;
  char32_t codePoint;
  // For invalid input this is how many bytes to step over, and it is at least 1 in each row, so a
  // loop that advances by it makes progress.
  std::size_t length;
};

class DecodeUTF8 : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUTF8, TakesOneCharacterOrItsLongestValidPrefix) {
  const DecodedCodePoint decoded = decodeUTF8(GetParam().bytes, 0);
  EXPECT_EQ(decoded.valid, GetParam().valid);
  EXPECT_EQ(decoded.length, GetParam().length);
  // The code point is compared only for valid input; the 0 in the invalid rows is not checked.
  if (GetParam().valid) {
    EXPECT_EQ(decoded.codePoint, GetParam().codePoint);
  }
}

// Invalid rows count the bytes that could still have begun a character. E2 82 lacks its third byte
// and gives 2; F0 9F 98 followed by 'x' gives 3 and leaves the 'x' unread. E0 9F, ED A0 and F4 90
// are already impossible at the second byte, so only the first is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUTF8,
    ::testing::Values(DecodeCase{"Ascii", "a", true, U'a', 1}, DecodeCase{"TwoBytes", "\xC3\xA9", true, U'\u00E9', 2},
                      DecodeCase{"ThreeBytes", "\xE2\x82\xAC", true, U'\u20AC', 3},
                      DecodeCase{"FourBytes", "\xF0\x9F\x98\x80", true, U'\U0001F600', 4},
                      DecodeCase{"Largest", "\xF4\x8F\xBF\xBF", true, U'\U0010FFFF', 4},
                      DecodeCase{"BeyondLargest", "\xF4\x90\x80\x80", false, 0, 1},
                      DecodeCase{"Overlong2", "\xC1\xBF", false, 0, 1},
                      DecodeCase{"Overlong3", "\xE0\x9F\xBF", false, 0, 1},
                      DecodeCase{"Surrogate", "\xED\xA0\x80", false, 0, 1},
                      DecodeCase{"Truncated3", "\xE2\x82", false, 0, 2},
                      DecodeCase{"Truncated4", "\xF0\x9F\x98x", false, 0, 3},
                      DecodeCase{"LoneContinuation", "\x80", false, 0, 1},
                      DecodeCase{"InvalidLead", "\xFF", false, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloran::testing
