/*
 * Pulls results one at a time until the sequence ends, drops those that are not final or give no
 * segment, and sorts the rest.
 */
#include "transcription/collect.h"

#include <algorithm>
#include <optional>

#include "transcription/segments.h"

namespace velloran {

std::vector<SpeechSegmentPayload> collectFinalSegments(SpeechTranscriber& from, std::stop_token cancellation) {
  std::vector<SpeechSegmentPayload> segments;
  while (std::optional<SpeechTranscriberResult> result = from.nextResult(cancellation)) {
    if (!result->isFinal) continue;
    if (std::optional<SpeechSegmentPayload> segment = makeSegment(*result)) segments.push_back(std::move(*segment));
  }
  // Arrival order is not relied on; it only decides between segments with equal times.
  std::stable_sort(segments.begin(), segments.end(), [](const SpeechSegmentPayload& a, const SpeechSegmentPayload& b) {
    return a.startMs < b.startMs || (a.startMs == b.startMs && a.endMs < b.endMs);
  });
  return segments;
}

}  // namespace velloran
