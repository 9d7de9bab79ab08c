// Media-time arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "transcription/speech_service.h"
#include "named_cases.h"

namespace velloran::testing {
namespace {

using velloran::testing::PrintTo;  // cases print as their names

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t kMaxScale = std::numeric_limits<std::int32_t>::max();

// A time has a number of seconds only with the valid flag and a positive timescale, so 5/0 and
// 5/-3 both give NaN. NaN is unequal even to itself, hence isnan here, while the infinities can be
// compared directly.
TEST(CMTimeGetSeconds, NonNumericTimes) {
  EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeInvalid)));
  EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeIndefinite)));
  EXPECT_TRUE(std::isnan(CMTimeGetSeconds(CMTime{5, 0, kCMTimeFlags_Valid, 0})));
  EXPECT_TRUE(std::isnan(CMTimeGetSeconds(CMTime{5, -3, kCMTimeFlags_Valid, 0})));
  EXPECT_TRUE(std::isnan(CMTimeGetSeconds(CMTime{5, 10, 0, 0})));  // value without the valid flag
  EXPECT_EQ(CMTimeGetSeconds(kCMTimePositiveInfinity), std::numeric_limits<double>::infinity());
  EXPECT_EQ(CMTimeGetSeconds(kCMTimeNegativeInfinity), -std::numeric_limits<double>::infinity());
}

TEST(CMTimeGetSeconds, NumericTimes) {
  // Exact comparison works because 1.5 and -3 have exact binary forms.
  EXPECT_EQ(CMTimeGetSeconds(CMTimeMake(3, 2)), 1.5);
  EXPECT_EQ(CMTimeGetSeconds(CMTimeMake(-48000, 16000)), -3.0);
  EXPECT_EQ(CMTimeGetSeconds(kCMTimeZero), 0.0);
  EXPECT_EQ(CMTimeMake(7, 9), (CMTime{7, 9, kCMTimeFlags_Valid, 0}));
}

struct AddCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  CMTime a;
  CMTime b;
  CMTime expected;
};

class CMTimeAddition : public ::testing::TestWithParam<AddCase> {};

// Special operands are settled before any arithmetic: invalid wins over indefinite, indefinite
// over infinity, and infinity over a number. Opposite infinities give invalid, and so do numeric
// times with different epochs, while a shared epoch is carried into the sum.
TEST_P(CMTimeAddition, FollowsThePlatformRules) {
  EXPECT_EQ(CMTimeAdd(GetParam().a, GetParam().b), GetParam().expected);
  // The swapped call catches a rule that looks at the first operand only.
  EXPECT_EQ(CMTimeAdd(GetParam().b, GetParam().a), GetParam().expected) << "commutes";
}

constexpr std::uint32_t kValid = kCMTimeFlags_Valid;
// A rounded time is still valid, so both flags are set; an expected value with the rounded flag
// alone would not match.
constexpr std::uint32_t kRounded = kCMTimeFlags_Valid | kCMTimeFlags_HasBeenRounded;

// Sums use the least common multiple of the timescales: 1/6 + 1/4 is 2/12 + 3/12 = 5/12, and 16000
// with 44100 gives 7056000, where 441 + 160 = 601. A multiple beyond 32 bits falls back to the
// largest timescale and sets the rounded flag. When the value overflows, the timescale is halved:
// twice kMax over 1000 equals kMax over 500 exactly, so no rounding is flagged. A timescale of 1
// cannot be halved, so overflow there becomes an infinity with the sum's sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, CMTimeAddition,
    ::testing::Values(
        AddCase{"SameTimescale", CMTimeMake(3, 1000), CMTimeMake(4, 1000), CMTimeMake(7, 1000)},
        AddCase{"NegativeOperand", CMTimeMake(5000, 1000), CMTimeMake(-1000, 1000), CMTimeMake(4000, 1000)},
        AddCase{"LeastCommonMultiple", CMTimeMake(1, 6), CMTimeMake(1, 4), CMTimeMake(5, 12)},
        AddCase{"TimescalesWithoutCommonFactor", CMTimeMake(1, 16000), CMTimeMake(1, 44100),
                CMTimeMake(601, 7056000)},
        AddCase{"MultipleTooLargeIsRounded", CMTimeMake(1, 2147483647), CMTimeMake(1, 2),
                CMTime{1073741825, kMaxScale, kRounded, 0}},  // 1 + 1073741823.5, rounded away from zero
        AddCase{"OverflowHalvesTheTimescale", CMTimeMake(kMax, 1000), CMTimeMake(kMax, 1000),
                CMTime{kMax, 500, kCMTimeFlags_Valid, 0}},
        AddCase{"OverflowAtTimescaleOneIsInfinite", CMTimeMake(kMax, 1), CMTimeMake(1, 1), kCMTimePositiveInfinity},
        AddCase{"NegativeOverflowAtTimescaleOne", CMTimeMake(std::numeric_limits<std::int64_t>::min(), 1),
                CMTimeMake(-1, 1), kCMTimeNegativeInfinity},
        AddCase{"InvalidOperand", CMTimeMake(1, 1), kCMTimeInvalid, kCMTimeInvalid},
        AddCase{"InvalidBeatsIndefinite", kCMTimeIndefinite, kCMTimeInvalid, kCMTimeInvalid},
        AddCase{"IndefiniteOperand", kCMTimeIndefinite, CMTimeMake(1, 1), kCMTimeIndefinite},
        AddCase{"IndefiniteBeatsInfinity", kCMTimeIndefinite, kCMTimePositiveInfinity, kCMTimeIndefinite},
        AddCase{"PositiveInfinity", kCMTimePositiveInfinity, CMTimeMake(-5, 1), kCMTimePositiveInfinity},
        AddCase{"NegativeInfinity", kCMTimeNegativeInfinity, CMTimeMake(5, 1), kCMTimeNegativeInfinity},
        AddCase{"SameInfinities", kCMTimeNegativeInfinity, kCMTimeNegativeInfinity, kCMTimeNegativeInfinity},
        AddCase{"OppositeInfinities", kCMTimePositiveInfinity, kCMTimeNegativeInfinity, kCMTimeInvalid},
        AddCase{"ZeroTimescaleCountsAsInvalid", CMTime{1, 0, kValid, 0}, CMTimeMake(1, 1), kCMTimeInvalid},
        AddCase{"DifferentEpochs", CMTime{1, 1, kValid, 1}, CMTime{1, 1, kValid, 2}, kCMTimeInvalid},
        AddCase{"SameEpochIsKept", CMTime{1, 1, kValid, 3}, CMTime{2, 1, kValid, 3}, CMTime{3, 1, kValid, 3}},
        AddCase{"RoundedOperandStaysRounded", CMTime{1, 10, kRounded, 0}, CMTimeMake(1, 10), CMTime{2, 10, kRounded, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The end follows the addition rules above: 320 + 1160 = 1480 at the same timescale, and an
// infinite duration gives an infinite end. A negative duration is accepted and puts the end before
// the start, here 5 - 1 = 4.
TEST(CMTimeRangeGetEnd, IsStartPlusDuration) {
  EXPECT_EQ(CMTimeRangeGetEnd(CMTimeRange{CMTimeMake(320, 1000), CMTimeMake(1160, 1000)}), CMTimeMake(1480, 1000));
  EXPECT_EQ(CMTimeRangeGetEnd(CMTimeRange{CMTimeMake(5, 1), CMTimeMake(-1, 1)}), CMTimeMake(4, 1));
  EXPECT_EQ(CMTimeRangeGetEnd(kCMTimeRangeInvalid), kCMTimeInvalid);
  EXPECT_EQ(CMTimeRangeGetEnd(CMTimeRange{CMTimeMake(5, 1), kCMTimePositiveInfinity}), kCMTimePositiveInfinity);
}

}  // namespace
}  // namespace velloran::testing
