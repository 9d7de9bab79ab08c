// Draining the transcriber's results into the ordered list of final segments.
#pragma once

#include <stop_token>
#include <vector>

#include "transcription/payloads.h"
#include "transcription/speech_service.h"

namespace velloran {

// Reads every result of `from` until its sequence ends, keeps the segment of each
// final result that has text, and returns them stably sorted by startMs, then endMs.
// A failure of the sequence propagates unchanged and nothing is returned.
// `cancellation` is handed to the sequence only; the collector never tests it itself.
std::vector<SpeechSegmentPayload> collectFinalSegments(SpeechTranscriber& from, std::stop_token cancellation);

}  // namespace velloran
