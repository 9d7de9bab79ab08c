// Turning one final recognition result into a segment of the transcript, with times
// in whole milliseconds.
#pragma once

#include <cstdint>
#include <optional>

#include "transcription/payloads.h"
#include "transcription/speech_service.h"

namespace velloran {

// The time in whole milliseconds: seconds x 1000 rounded to nearest, halves away from
// zero; 0 for a time without a finite length; saturated at the 64-bit bounds.
std::int64_t milliseconds(CMTime time);

// The segment of one result: its text trimmed of white space and newlines at both
// ends, its range clamped to start at 0 or later and end no earlier than it starts,
// and one token for every non-empty timed run, clamped into the segment. Absent when
// the trimmed text is empty.
std::optional<SpeechSegmentPayload> makeSegment(const SpeechTranscriberResult& from);

}  // namespace velloran
