// Media-time arithmetic: the length of a time in seconds, a time built from value and
// timescale, and the sum of two times with the platform's rounding rules.
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include "transcription/cm_time.h"

namespace velloran {
namespace {

using Wide = __int128;

constexpr std::int32_t kMaxTimescale = std::numeric_limits<std::int32_t>::max();

bool isValid(const CMTime& t) { return (t.flags & kCMTimeFlags_Valid) != 0; }
bool isIndefinite(const CMTime& t) { return (t.flags & kCMTimeFlags_Indefinite) != 0; }
bool isPositiveInfinity(const CMTime& t) { return (t.flags & kCMTimeFlags_PositiveInfinity) != 0; }
bool isNegativeInfinity(const CMTime& t) { return (t.flags & kCMTimeFlags_NegativeInfinity) != 0; }
bool isNumeric(const CMTime& t) {
  return isValid(t) && !isIndefinite(t) && !isPositiveInfinity(t) && !isNegativeInfinity(t) && t.timescale > 0;
}

bool fitsInt64(Wide v) {
  return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

// numerator / denominator (denominator > 0), rounded to nearest with halves away from zero.
Wide divideRoundingHalfAwayFromZero(Wide numerator, Wide denominator, bool& rounded) {
  Wide quotient = numerator / denominator;
  Wide remainder = numerator % denominator;
  rounded = remainder != 0;
  Wide twiceRemainder = remainder < 0 ? -2 * remainder : 2 * remainder;
  if (twiceRemainder >= denominator) quotient += numerator < 0 ? -1 : 1;
  return quotient;
}

}  // namespace

CMTime CMTimeMake(std::int64_t value, std::int32_t timescale) {
  return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}

double CMTimeGetSeconds(CMTime time) {
  if (!isValid(time) || isIndefinite(time)) return std::numeric_limits<double>::quiet_NaN();
  if (isPositiveInfinity(time)) return std::numeric_limits<double>::infinity();
  if (isNegativeInfinity(time)) return -std::numeric_limits<double>::infinity();
  if (time.timescale <= 0) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(time.value) / static_cast<double>(time.timescale);
}

// The result's timescale is the operands' common one, else their least common
// multiple, else the largest timescale with rounding; while the value overflows the
// timescale is halved, and a value that overflows even at timescale 1 becomes an
// infinity. Times of different epochs have no sum: the result is invalid.
CMTime CMTimeAdd(CMTime a, CMTime b) {
  if (!isValid(a) || !isValid(b)) return kCMTimeInvalid;
  if (isIndefinite(a) || isIndefinite(b)) return kCMTimeIndefinite;
  const bool positive = isPositiveInfinity(a) || isPositiveInfinity(b);
  const bool negative = isNegativeInfinity(a) || isNegativeInfinity(b);
  if (positive && negative) return kCMTimeInvalid;
  if (positive) return kCMTimePositiveInfinity;
  if (negative) return kCMTimeNegativeInfinity;
  if (!isNumeric(a) || !isNumeric(b) || a.epoch != b.epoch) return kCMTimeInvalid;

  const std::uint32_t inheritedRounding = (a.flags | b.flags) & kCMTimeFlags_HasBeenRounded;
  // The exact sum is numerator / denominator seconds.
  const Wide numerator = Wide{a.value} * b.timescale + Wide{b.value} * a.timescale;
  const Wide denominator = Wide{a.timescale} * b.timescale;

  const std::int64_t common = std::lcm(std::int64_t{a.timescale}, std::int64_t{b.timescale});
  std::int32_t timescale = common <= kMaxTimescale ? static_cast<std::int32_t>(common) : kMaxTimescale;
  for (;;) {
    bool rounded = false;
    const Wide value = divideRoundingHalfAwayFromZero(numerator * timescale, denominator, rounded);
    if (fitsInt64(value)) {
      const std::uint32_t flags = kCMTimeFlags_Valid | inheritedRounding | (rounded ? kCMTimeFlags_HasBeenRounded : 0u);
      return CMTime{static_cast<std::int64_t>(value), timescale, flags, a.epoch};
    }
    if (timescale == 1) return value < 0 ? kCMTimeNegativeInfinity : kCMTimePositiveInfinity;
    timescale /= 2;
  }
}

CMTime CMTimeRangeGetEnd(CMTimeRange range) { return CMTimeAdd(range.start, range.duration); }

}  // namespace velloran
