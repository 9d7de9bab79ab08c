// The records that carry Velloran's results, and the error document.
// Plain values: their only behaviour is their JSON form (json_writer.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velloran {

// The answer of "status" and "install".
struct SpeechStatusPayload {
  bool available = false;
  bool supported = false;
  bool installed = false;
  std::string locale;
  std::string assetStatus;
  std::optional<std::string> reason;  // left out of the document when absent

  friend bool operator==(const SpeechStatusPayload&, const SpeechStatusPayload&) = default;
};

// One timed piece of a segment.
struct SpeechTokenPayload {
  std::string text;
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;

  friend bool operator==(const SpeechTokenPayload&, const SpeechTokenPayload&) = default;
};

// One final recognition result.
struct SpeechSegmentPayload {
  std::string text;
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  std::vector<SpeechTokenPayload> tokens;

  friend bool operator==(const SpeechSegmentPayload&, const SpeechSegmentPayload&) = default;
};

// The answer of "transcribe".
struct SpeechTranscriptionPayload {
  std::string text;
  std::vector<SpeechSegmentPayload> segments;

  friend bool operator==(const SpeechTranscriptionPayload&, const SpeechTranscriptionPayload&) = default;
};

// The document of a failed run: one member, "error", holding the failure's description.
struct ErrorDocument {
  std::string error;

  friend bool operator==(const ErrorDocument&, const ErrorDocument&) = default;
};

}  // namespace velloran
