/*
 * Turns one set of figures into the limits of the helper's two steps. The decoding limits fix the
 * hard processor-time ceiling at the start, and the reading budget is worked out later from the
 * image's size; both use the same formula, so the ceiling covers the largest image.
 */
#include "text_recognition/engines/host/helper_limits.h"

#include <algorithm>
#include <cmath>

namespace quistra::engines {
namespace {

// The __has_feature check is nested because a preprocessor without it cannot parse the call, even
// after a defined() test on the same line.
constexpr bool builtWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// Rounds up to whole seconds: 1.5 megapixels at 50 s each, on a base of 60, give 135.
std::uint64_t readingCpuSeconds(const HelperRunLimits& limits, double pixels) {
  const double megapixels = std::max(0.0, pixels) / 1e6;
  return limits.readingBaseCpuSeconds +
         static_cast<std::uint64_t>(std::ceil(limits.readingCpuSecondsPerMegapixel * megapixels));
}

}  // namespace

HelperRunLimits helperRunLimits() {
  HelperRunLimits limits;
  limits.addressSpaceBytes = builtWithAddressSanitizer() ? 0 : std::uint64_t{4} << 30;
  limits.decodingCpuSeconds = 60;
  limits.decodingDeadline = std::chrono::seconds(180);
  limits.readingBaseCpuSeconds = 60;
  limits.readingCpuSecondsPerMegapixel = 50;
  limits.wallPerCpuSecond = 3;
  limits.stallTimeout = std::chrono::seconds(30);
  // The sanitized build runs the engine several times slower, and as much slower again on
  // a busy machine: it has no bound of its own (the step limits above still hold).
  limits.runDeadline = builtWithAddressSanitizer() ? std::chrono::seconds(0) : std::chrono::seconds(25);
  return limits;
}

HelperLimits decodingLimits(const HelperRunLimits& limits) {
  HelperLimits helper;
  helper.addressSpaceBytes = limits.addressSpaceBytes;
  helper.cpuSeconds = limits.decodingCpuSeconds;
  if (limits.decodingCpuSeconds != 0) {
    // Set now because HelperProcess::extend raises only the soft limit and stays below this hard
    // one.
    helper.maxCpuSeconds =
        limits.decodingCpuSeconds + readingCpuSeconds(limits, static_cast<double>(kMaxImagePixels));
  }
  // A runDeadline of 0 means none; passed to min it would end the helper at once.
  helper.deadline = limits.runDeadline.count() > 0 ? std::min(limits.decodingDeadline, limits.runDeadline)
                                                   : limits.decodingDeadline;
  helper.stallTimeout = limits.stallTimeout;
  return helper;
}

ReadingBudget readingBudget(const HelperRunLimits& limits, std::int64_t width, std::int64_t height) {
  ReadingBudget budget;
  // Multiplied as doubles, so huge sides cannot overflow an integer.
  budget.cpuSeconds = readingCpuSeconds(limits, static_cast<double>(width) * static_cast<double>(height));
  budget.deadline = std::max<std::chrono::milliseconds>(
      limits.decodingDeadline, std::chrono::seconds(budget.cpuSeconds * limits.wallPerCpuSecond));
  return budget;
}

}  // namespace quistra::engines
