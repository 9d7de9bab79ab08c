/*
 * Turns one recognition result into a segment with timed tokens, keeping every time non-negative
 * and each token inside its segment.
 */
#include "transcription/segments.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "transcription/milliseconds.h"
#include "transcription/trim.h"

namespace velloran {

std::optional<SpeechSegmentPayload> makeSegment(const SpeechTranscriberResult& from) {
  const std::string& characters = from.text.characters;
  const std::string_view text = trimmingWhitespacesAndNewlines(characters);
  if (text.empty()) return std::nullopt;

  SpeechSegmentPayload segment;
  segment.text = std::string(text);
  segment.startMs = std::max<std::int64_t>(0, milliseconds(from.range.start));
  // An end before the start is raised to it, giving a segment of zero length.
  segment.endMs = std::max(segment.startMs, milliseconds(CMTimeRangeGetEnd(from.range)));

  for (const AttributedRun& run : from.text.runs) {
    // Offsets beyond the text are held to its end rather than trusted.
    const std::size_t end = std::min(run.end, characters.size());
    const std::size_t begin = std::min(run.begin, end);
    // Untimed runs give no token, though their text stays in the segment's.
    if (begin == end || !run.audioTimeRange) continue;
    const CMTimeRange& timed = *run.audioTimeRange;
    SpeechTokenPayload token;
    token.text = characters.substr(begin, end - begin);
    // In a segment from 1000 to 2000, a token from 900 to 2100 becomes 1000 to 2000.
    token.startMs = std::min(std::max(milliseconds(timed.start), segment.startMs), segment.endMs);
    token.endMs = std::min(std::max(milliseconds(CMTimeRangeGetEnd(timed)), token.startMs), segment.endMs);
    segment.tokens.push_back(std::move(token));
  }
  return segment;
}

}  // namespace velloran
