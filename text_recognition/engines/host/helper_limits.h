// How far the engine helper may go, and why. Quistra sets these on the helper
// (helper_process.h) before it hands over the first byte; a helper that goes past one
// is ended and the run answers the empty response.
//
// Figures from bench/README.md ("The engine helper's limits"), measured on this kind of
// machine; the limits leave room for a machine several times slower.
//
// Address space, 4 GiB for the whole run: the largest images taken (50 million pixels,
// image_limits.h) peak at about 1 GB (a 50-megapixel photo of noise: decoded, grayed,
// binarized, read), so only a runaway allocation reaches it.
//
// Processor time and the wall clock come in two steps. Decoding gets 60 s: the slowest
// image that passes the header checks (48 megapixels in 94 progressive scans) decodes in
// 7 s. Reading gets a budget for the image's size, set once its size is known: 60 s and
// 50 s a megapixel. Dense small text costs Tesseract 4 s a megapixel on a screen-sized
// page, but its page layout grows faster than the page: a 1440 x 20000 capture of dense
// text (28.8 megapixels) takes 700 to 850 s, 24 to 29 s a megapixel (the busier the
// machine, the more), and the budget is about twice that.
// The hard limit set at the start covers the largest image (60 + 60 + 50 x 50 s); the
// soft limit of each step ends the helper with SIGXCPU.
//
// The deadline of each step is three times its processor time (a machine busy with
// other work). A helper that hangs uses no processor time, and is found sooner: 30 s
// without any while Quistra waits for it is a hang.
//
// Above both, the whole run has 25 s of wall clock (runDeadline): a host that waits on
// the words of a screenshot cannot use an answer that takes minutes, and a page that
// cannot be read in that time (an image of random dots, a capture of dense text tens of
// thousands of pixels long) gives the empty answer at that bound. A screenshot reads in a
// few seconds. (The sanitized build, several times slower, has no such bound.)
//
// Engine-free: the policy lives in Quistra.
#pragma once

#include <chrono>
#include <cstdint>

#include "text_recognition/engines/host/helper_process.h"
#include "text_recognition/engines/protocol/image_limits.h"

namespace quistra::engines {

struct HelperRunLimits {
  std::uint64_t addressSpaceBytes = 0;           // 0: none
  std::uint64_t decodingCpuSeconds = 0;          // 0: none
  std::chrono::milliseconds decodingDeadline{0};
  std::uint64_t readingBaseCpuSeconds = 0;
  double readingCpuSecondsPerMegapixel = 0;      // 0 with a base of 0: no limit
  std::uint64_t wallPerCpuSecond = 1;            // the deadline: this many times the CPU budget
  std::chrono::milliseconds stallTimeout{0};     // no processor time for this long is a hang; 0: none
  // The wall clock of the whole run, decoding and reading, from the helper's start; 0:
  // none. A host waits on a screenshot's words: past this, the answer is the empty one.
  std::chrono::milliseconds runDeadline{0};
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
