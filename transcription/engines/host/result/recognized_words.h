// Turns the words PocketSphinx recognized in one utterance into a final recognition
// result: the words joined by single spaces, one timed run per word.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transcription/engines/protocol/engine_word.h"
#include "transcription/speech_service.h"

namespace velloran::engines {

// Times of results are whole milliseconds over this timescale.
inline constexpr std::int32_t kResultTimescale = 1000;

// The word an engine entry stands for, or empty for a marker that is no word (<s>, </s>,
// <sil>, [NOISE], [SPEECH], ++GARBAGE++, ...). Alternate pronunciations lose their
// suffix: "read(2)" -> "read".
std::string spokenWord(const std::string& engineText);

// The final result of one utterance, or nullopt when it holds no word. Text: the words
// joined by single spaces; runs: the first word bare, each later one with its leading
// space, each carrying the word's time range; range: from the first word's start to the
// last word's end.
std::optional<SpeechTranscriberResult> utteranceResult(const std::vector<EngineWord>& words);

}  // namespace velloran::engines
