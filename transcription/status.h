// Locale resolution and the status report.
#pragma once

#include <memory>
#include <optional>

#include "transcription/payloads.h"
#include "transcription/speech_service.h"

namespace velloran {

struct ResolvedTranscriber {
  Locale locale;                                  // the service's supported equivalent
  std::shared_ptr<SpeechTranscriber> transcriber;  // built for it, reporting audio time ranges
};

// The supported equivalent of `locale` and a transcriber for it; absent when the service
// is unavailable (nothing else is asked) or knows no equivalent. Never fails.
std::optional<ResolvedTranscriber> resolveTranscriber(SpeechService& service, const Locale& locale);

// Whether transcription is available, the language supported, and its assets'
// state, as one report. Never fails: every outcome is a report.
SpeechStatusPayload statusPayload(SpeechService& service, const Locale& locale);

}  // namespace velloran
