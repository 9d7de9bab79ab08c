// Turning one final recognition result into a segment of the transcript, with times
// in whole milliseconds.
#pragma once

#include <optional>

#include "transcription/payloads.h"
#include "transcription/speech_service.h"

namespace velloran {

// The segment of one result: its text trimmed of white space and newlines at both
// ends, its range clamped to start at 0 or later and end no earlier than it starts,
// and one token for every non-empty timed run, clamped into the segment. Absent when
// the trimmed text is empty.
std::optional<SpeechSegmentPayload> makeSegment(const SpeechTranscriberResult& from);

}  // namespace velloran
