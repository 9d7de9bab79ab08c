// Transcribing one audio file into the transcript document.
#pragma once

#include <string>

#include "transcription/payloads.h"
#include "transcription/speech_service.h"

namespace velloran {

// Checks that the language is served and its assets installed, reserves it, opens
// the file, feeds it to the analyzer while a collector thread gathers the final
// segments, and joins their texts with single spaces. Fails with
// AppleSpeechCLIError::unavailable, or with the error of the audio reader, the
// analyzer or the result sequence, unchanged. The collector never outlives the call.
SpeechTranscriptionPayload transcribeFile(SpeechService& service, const std::string& at, const Locale& locale);

}  // namespace velloran
