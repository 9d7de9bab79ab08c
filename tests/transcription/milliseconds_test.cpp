// Whole milliseconds from media times: rounding, times without a finite length, and the
// 64-bit bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "named_cases.h"
#include "transcription/milliseconds.h"

namespace velloran::testing {
namespace {

using velloran::testing::PrintTo;  // cases print as their names

// Times whose millisecond count does not fit in 64 bits are expected to stop at these two bounds
// rather than wrap.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct MillisecondsCase {
  const char* name;
  CMTime time;
  std::int64_t expected;
};

class Milliseconds : public ::testing::TestWithParam<MillisecondsCase> {};

// One assertion serves the whole table, so the same call has to round, fall back to 0 and
// saturate.
TEST_P(Milliseconds, RoundsHalvesAwayFromZero) { EXPECT_EQ(milliseconds(GetParam().time), GetParam().expected); }

// 5/2000 s is 2.5 ms and gives 3, while -5/2000 s gives -3, so a half moves away from zero on both
// sides; 4999/10000000 s is 0.4999 ms and gives 0. Invalid, indefinite and infinite times give 0,
// as does a time flagged valid whose timescale is 0, where a division would have no result.
// 9300000000000000 s would be 9.3e18 ms, past the 64-bit maximum of about 9.22e18, so it gives
// kMax, whereas 9000000000000 s fits exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, Milliseconds,
    ::testing::Values(
        MillisecondsCase{"FiveOver2000", CMTimeMake(5, 2000), 3},
        MillisecondsCase{"ThreeOver2000", CMTimeMake(3, 2000), 2},
        MillisecondsCase{"OneThird", CMTimeMake(1, 3), 333},
        MillisecondsCase{"TwoThirds", CMTimeMake(2, 3), 667},
        MillisecondsCase{"MinusFiveOver2000", CMTimeMake(-5, 2000), -3},
        MillisecondsCase{"MinusThreeOver2000", CMTimeMake(-3, 2000), -2},
        MillisecondsCase{"JustBelowHalf", CMTimeMake(4999, 10000000), 0},
        MillisecondsCase{"Zero", kCMTimeZero, 0},
        MillisecondsCase{"WholeSeconds", CMTimeMake(90, 1), 90000},
        MillisecondsCase{"NegativeTimeStaysNegative", CMTimeMake(-1200, 1000), -1200},
        MillisecondsCase{"Invalid", kCMTimeInvalid, 0},
        MillisecondsCase{"Indefinite", kCMTimeIndefinite, 0},
        MillisecondsCase{"PositiveInfinity", kCMTimePositiveInfinity, 0},
        MillisecondsCase{"NegativeInfinity", kCMTimeNegativeInfinity, 0},
        MillisecondsCase{"ZeroTimescale", CMTime{5, 0, kCMTimeFlags_Valid, 0}, 0},
        MillisecondsCase{"SaturatesAbove", CMTimeMake(kMax, 1), kMax},
        MillisecondsCase{"SaturatesBelow", CMTimeMake(kMin, 1), kMin},
        MillisecondsCase{"NineTrillionSeconds", CMTimeMake(9000000000000, 1), 9000000000000000},
        MillisecondsCase{"JustBeyondTheRange", CMTimeMake(9300000000000000, 1), kMax},
        MillisecondsCase{"JustBeyondTheRangeBelow", CMTimeMake(-9300000000000000, 1), kMin}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloran::testing
