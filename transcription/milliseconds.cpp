#include "transcription/milliseconds.h"

#include <cmath>
#include <limits>

namespace velloran {

std::int64_t milliseconds(CMTime time) {
  const double seconds = CMTimeGetSeconds(time);
  if (!std::isfinite(seconds)) return 0;
  const double rounded = std::round(seconds * 1000.0);  // halves away from zero
  // 2^63 is exactly representable; every double below it and at or above -2^63 fits.
  constexpr double kLimit = 9223372036854775808.0;
  if (rounded >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (rounded < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

}  // namespace velloran
