// How far the engine helper may go, and why. Quistra sets these on the helper
// (helper_process.h) before it hands over the first byte; a helper that goes past one
// is ended and the run answers the empty response.
//
// Address space: the helper's whole run. The engines' own peak on the largest image
// taken (50 million pixels, image_limits.h) stays far below it, so only a runaway
// allocation reaches it.
//
// Processor time and wall clock come in two steps. Decoding gets a fixed budget: the
// slowest image that passes the header checks decodes in a few seconds. Reading gets a
// budget for the image's size, once its size is known: the densest page of small text
// costs Tesseract about 4 s of one core a megapixel, and the budget is twice that, plus a
// base for the engine's start. The wall clock allows several times the processor time,
// for a machine busy with other work; a helper that hangs (and uses no processor time)
// is found by the clock alone. The processor time never exceeds the hard limit set at
// the start, which covers the largest image.
//
// Engine-free: the policy lives in Quistra.
#pragma once

#include <chrono>
#include <cstdint>

#include "text_recognition/engines/helper_process.h"
#include "text_recognition/engines/image_limits.h"

namespace quistra::engines {

struct HelperRunLimits {
  std::uint64_t addressSpaceBytes = 0;           // 0: none
  std::uint64_t decodingCpuSeconds = 0;          // 0: none
  std::chrono::milliseconds decodingDeadline{0};
  std::uint64_t readingBaseCpuSeconds = 0;
  double readingCpuSecondsPerMegapixel = 0;      // 0 with a base of 0: no limit
  std::uint64_t wallPerCpuSecond = 1;            // the deadline: this many times the CPU budget
};

// The shipped limits. Under AddressSanitizer, whose shadow memory takes terabytes of
// address space, there is no address-space limit.
HelperRunLimits helperRunLimits();

// The limits of the decoding step, with the hard processor-time limit of the whole run.
HelperLimits decodingLimits(const HelperRunLimits& limits);

struct ReadingBudget {
  std::uint64_t cpuSeconds = 0;
  std::chrono::milliseconds deadline{0};
};
// What reading an image of this size may take: its processor time, and a deadline of
// wallPerCpuSecond times that, never shorter than the decoding deadline.
ReadingBudget readingBudget(const HelperRunLimits& limits, std::int64_t width, std::int64_t height);

}  // namespace quistra::engines
