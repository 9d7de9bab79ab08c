// Media time as the platform's CoreMedia defines it: a time of value / timescale seconds
// with flags for invalid, infinite and indefinite times, a range of such times, and their
// arithmetic (cm_time.cpp). Plain values, no engine behind them.
#pragma once

#include <cstdint>

namespace velloran {

// Flag bits of CMTime.flags, as the platform defines them.
inline constexpr std::uint32_t kCMTimeFlags_Valid = 1u << 0;
inline constexpr std::uint32_t kCMTimeFlags_HasBeenRounded = 1u << 1;
inline constexpr std::uint32_t kCMTimeFlags_PositiveInfinity = 1u << 2;
inline constexpr std::uint32_t kCMTimeFlags_NegativeInfinity = 1u << 3;
inline constexpr std::uint32_t kCMTimeFlags_Indefinite = 1u << 4;

// A media time: value / timescale seconds, unless the flags mark it invalid,
// infinite or indefinite.
struct CMTime {
  std::int64_t value = 0;
  std::int32_t timescale = 0;
  std::uint32_t flags = 0;  // all clear: an invalid time
  std::int64_t epoch = 0;

  friend bool operator==(const CMTime&, const CMTime&) = default;
};

inline constexpr CMTime kCMTimeInvalid{};
inline constexpr CMTime kCMTimeZero{0, 1, kCMTimeFlags_Valid, 0};
inline constexpr CMTime kCMTimePositiveInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};
inline constexpr CMTime kCMTimeNegativeInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};
inline constexpr CMTime kCMTimeIndefinite{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};

// A valid, numeric time of value / timescale seconds.
CMTime CMTimeMake(std::int64_t value, std::int32_t timescale);

// The time's length in seconds: NaN for an invalid or indefinite time (a valid time
// with a timescale of 0 or less counts as invalid), +/- infinity for an infinite one.
double CMTimeGetSeconds(CMTime time);

// start + duration under the platform's rules: invalid if either is invalid,
// indefinite if either is indefinite, an infinity if one is (opposite infinities give
// invalid); numeric times are added exactly when that fits, otherwise rounded.
CMTime CMTimeAdd(CMTime a, CMTime b);

struct CMTimeRange {
  CMTime start;
  CMTime duration;

  friend bool operator==(const CMTimeRange&, const CMTimeRange&) = default;
};

inline constexpr CMTimeRange kCMTimeRangeInvalid{kCMTimeInvalid, kCMTimeInvalid};

// CMTimeAdd(range.start, range.duration).
CMTime CMTimeRangeGetEnd(CMTimeRange range);

}  // namespace velloran
