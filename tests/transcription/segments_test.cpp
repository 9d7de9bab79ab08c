// Segment and token building.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "scripted_speech_service.h"
#include "transcription/segments.h"
#include "named_cases.h"

namespace velloran::testing {
namespace {

using velloran::testing::PrintTo;  // cases print as their names

// ---------------------------------------------------------------------------
// Segment text and range

struct SegmentCase {
  const char* name;
  SpeechTranscriberResult result;
  // Empty when the result should give no segment at all, as opposed to a segment without tokens.
  std::optional<SpeechSegmentPayload> expected;
};

// Shared by the two tables below, one for the segment's own text and range, the other for a
// token's range inside it.
class MakeSegment : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(MakeSegment, BuildsTheSegment) { EXPECT_EQ(makeSegment(GetParam().result), GetParam().expected); }

// Neither start nor duration is usable, so the segment is expected to run from 0 to 0.
const CMTimeRange kInvalidRange{kCMTimeInvalid, kCMTimeInvalid};

// The end comes from the unclamped start: -0.2 s plus 1.0 s ends at 800, not at 1000. An end
// before the start is raised to it, so 5 s with a length of -1 s gives 5000 to 5000. A start
// without a finite value becomes 0, and an end without one falls on the start, which is why an
// indefinite start with a length of 1 s gives 0 to 0. Text that is nothing but white space gives
// no segment, even when its runs are timed.
INSTANTIATE_TEST_SUITE_P(
    TextAndRange, MakeSegment,
    ::testing::Values(
        SegmentCase{"EmptyText", makeResult({}, timeRange(0, 1)), std::nullopt},
        SegmentCase{"OnlyWhiteSpaceEvenWhenTimed",
                    makeResult({{" \t", timeRange(0, 1)}, {"\r\n", timeRange(1, 1)}}, timeRange(0, 2)), std::nullopt},
        SegmentCase{"OnlyUnicodeSpaces", finalText("\xC2\xA0\xE3\x80\x80\xE2\x80\xA8", timeRange(0, 1)), std::nullopt},
        SegmentCase{"TrimsEndsKeepsInnerSpace", finalText("  Hello world. \n", timeRange(0, 1)),
                    SpeechSegmentPayload{"Hello world.", 0, 1000, {}}},
        SegmentCase{"KeepsInnerLineBreaksAndSpaceRuns", finalText("\ta  b\nc\n", timeRange(0, 1)),
                    SpeechSegmentPayload{"a  b\nc", 0, 1000, {}}},
        SegmentCase{"NegativeStartClampsToZero", finalText("x", timeRange(-0.2, 1.0)),
                    SpeechSegmentPayload{"x", 0, 800, {}}},
        SegmentCase{"NegativeDurationEndsAtStart", finalText("x", timeRange(5, -1)),
                    SpeechSegmentPayload{"x", 5000, 5000, {}}},
        SegmentCase{"InvalidRange", finalText("x", kInvalidRange), SpeechSegmentPayload{"x", 0, 0, {}}},
        SegmentCase{"InfiniteEndEndsAtStart", finalText("x", CMTimeRange{seconds(2), kCMTimePositiveInfinity}),
                    SpeechSegmentPayload{"x", 2000, 2000, {}}},
        SegmentCase{"IndefiniteStartStartsAtZero", finalText("x", CMTimeRange{kCMTimeIndefinite, seconds(1)}),
                    SpeechSegmentPayload{"x", 0, 0, {}}},
        SegmentCase{"NoTimedRunGivesNoTokens",
                    makeResult({{"Hello", std::nullopt}, {" world", std::nullopt}}, timeRange(1, 1)),
                    SpeechSegmentPayload{"Hello world", 1000, 2000, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Segment from 1000 to 2000 ms; one timed run per case.
SpeechTranscriberResult oneTimedRun(const std::string& text, CMTimeRange runRange) {
  // The untimed "word" keeps the segment's text from being blank and adds no token, so the one
  // token expected comes from `text`.
  return makeResult({{"word", std::nullopt}, {text, runRange}}, timeRange(1, 1));
}

// The counterpart of oneTimedRun: the same joined text and 1000 to 2000 ms range, with `start` and
// `end` in milliseconds as the token's expected bounds after clamping.
SpeechSegmentPayload withToken(const std::string& text, std::int64_t start, std::int64_t end) {
  return SpeechSegmentPayload{"word" + text, 1000, 2000, {{text, start, end}}};
}

// Both ends of a token are held inside the segment's 1000 to 2000 ms. A run from 900 to 1200 has
// its start raised and gives 1000 to 1200; one from 1900 to 2300 has its end lowered and gives
// 1900 to 2000. A run wholly outside is not dropped but shrinks to an empty token at the nearer
// bound, so 2100 to 2400 gives 2000 to 2000. An unusable start takes the segment's start, and an
// unusable end takes the token's own start.
INSTANTIATE_TEST_SUITE_P(
    TokenClamping, MakeSegment,
    ::testing::Values(
        SegmentCase{"StartsBeforeSegment", oneTimedRun("a", timeRange(0.9, 0.3)), withToken("a", 1000, 1200)},
        SegmentCase{"EndsAfterSegment", oneTimedRun("a", timeRange(1.9, 0.4)), withToken("a", 1900, 2000)},
        SegmentCase{"WhollyAfterSegment", oneTimedRun("a", timeRange(2.1, 0.3)), withToken("a", 2000, 2000)},
        SegmentCase{"WhollyBeforeSegment", oneTimedRun("a", timeRange(0.1, 0.2)), withToken("a", 1000, 1000)},
        SegmentCase{"NegativeDuration", oneTimedRun("a", timeRange(1.5, -0.2)), withToken("a", 1500, 1500)},
        SegmentCase{"InvalidStartTakesSegmentStart", oneTimedRun("a", CMTimeRange{kCMTimeInvalid, seconds(0.5)}),
                    withToken("a", 1000, 1000)},
        SegmentCase{"InfiniteEndEndsAtOwnStart", oneTimedRun("a", CMTimeRange{seconds(1.3), kCMTimePositiveInfinity}),
                    withToken("a", 1300, 1300)},
        SegmentCase{"LeadingSpaceKept", oneTimedRun(" world", timeRange(1.2, 0.3)), withToken(" world", 1200, 1500)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MakeSegmentTokens, FollowRunOrderSkippingUntimedAndEmptyRuns) {
  const SpeechTranscriberResult result =
      makeResult({{" ", timeRange(0.0, 0.1)},          // timed white space trimmed off the text: still a token
                  {"late", timeRange(0.8, 0.2)},       // out of time order: kept where it stands
                  {"", timeRange(0.2, 0.1)},           // empty: no token
                  {" untimed", std::nullopt},          // no time: no token, text stays
                  {" early", timeRange(0.1, 0.3)},
                  {"\n", timeRange(0.9, 0.1)}},
                 timeRange(0, 1));
  // Trimming changes the segment's text but not its tokens: the joined runs lose their leading
  // space and final line break, while " " and "\n" remain as tokens with their times. Joining the
  // token texts therefore need not give the segment's text.
  const SpeechSegmentPayload expected{"late untimed early",
                                      0,
                                      1000,
                                      {{" ", 0, 100}, {"late", 800, 1000}, {" early", 100, 400}, {"\n", 900, 1000}}};
  EXPECT_EQ(makeSegment(result), expected);
}

// The second token starts at 200, before the first one's 500, and they overlap from 500 to 800.
// Both keep their own bounds and the order of their runs.
TEST(MakeSegmentTokens, OverlappingTokensAreNeitherMergedNorSorted) {
  const SpeechTranscriberResult result =
      makeResult({{"a", timeRange(0.5, 0.5)}, {"b", timeRange(0.2, 0.6)}}, timeRange(0, 1));
  EXPECT_EQ(makeSegment(result), (SpeechSegmentPayload{"ab", 0, 1000, {{"a", 500, 1000}, {"b", 200, 800}}}));
}

TEST(MakeSegmentTokens, RunOffsetsBeyondTheTextAreHeldToItsEnd) {
  SpeechTranscriberResult result = makeResult({{"abc", timeRange(0, 1)}}, timeRange(0, 1));
  // These runs are added by hand because makeResult only produces offsets that fit the text. In
  // the three-byte "abc", 2 to 99 is cut to 2 to 3 and gives "c"; 50 to 60 becomes 3 to 3, which
  // is empty and gives no token.
  result.text.runs.push_back(AttributedRun{2, 99, timeRange(0.5, 0.1)});
  result.text.runs.push_back(AttributedRun{50, 60, timeRange(0.5, 0.1)});
  EXPECT_EQ(makeSegment(result), (SpeechSegmentPayload{"abc", 0, 1000, {{"abc", 0, 1000}, {"c", 500, 600}}}));
}

// Tries all 9 x 9 x 9 x 9 = 6561 combinations of segment and token start and duration. It checks
// no exact values, just the order 0 <= segment start <= token start <= token end <= segment end.
// The largest 64-bit count of seconds is among the times, so sums and conversions are pushed past
// the 64-bit range as well.
TEST(MakeSegmentTokens, InvariantsHoldForHostileTimes) {
  const std::vector<CMTime> times{kCMTimeInvalid, kCMTimeIndefinite, kCMTimePositiveInfinity,
                                  kCMTimeNegativeInfinity, seconds(-3), seconds(0), seconds(0.5), seconds(7),
                                  CMTimeMake(std::numeric_limits<std::int64_t>::max(), 1)};
  for (const CMTime& segmentStart : times) {
    for (const CMTime& segmentDuration : times) {
      for (const CMTime& tokenStart : times) {
        for (const CMTime& tokenDuration : times) {
          const auto segment = makeSegment(makeResult({{"w", CMTimeRange{tokenStart, tokenDuration}}},
                                                      CMTimeRange{segmentStart, segmentDuration}));
          // The text is never blank, so bad times alone must not make the segment vanish. ASSERT
          // leaves the test on failure, which keeps the lines below from reading an absent
          // segment; the size check does the same for tokens[0].
          ASSERT_TRUE(segment);
          ASSERT_LE(0, segment->startMs);
          ASSERT_LE(segment->startMs, segment->endMs);
          ASSERT_EQ(segment->tokens.size(), 1u);
          ASSERT_LE(segment->startMs, segment->tokens[0].startMs);
          ASSERT_LE(segment->tokens[0].startMs, segment->tokens[0].endMs);
          ASSERT_LE(segment->tokens[0].endMs, segment->endMs);
        }
      }
    }
  }
}

}  // namespace
}  // namespace velloran::testing
