// Installing a language's assets and reserving it.
#pragma once

#include "transcription/payloads.h"
#include "transcription/speech_service.h"

namespace velloran {

// Has the service download and install what the language lacks, reserves it, and
// returns the fresh status report, whose `installed` is true. Fails with
// AppleSpeechCLIError::unavailable when the language cannot be served or is still not
// installed afterwards, or with the service's own error, unchanged.
SpeechStatusPayload installAssets(SpeechService& service, const Locale& locale);

}  // namespace velloran
