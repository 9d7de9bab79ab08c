// Every time of the transcript document: a signed count of whole milliseconds from the
// start of the audio.
#pragma once

#include <cstdint>

#include "transcription/cm_time.h"

namespace velloran {

// The time in whole milliseconds: seconds x 1000 rounded to nearest, halves away from
// zero; 0 for a time without a finite length; saturated at the 64-bit bounds.
std::int64_t milliseconds(CMTime time);

}  // namespace velloran
