// Velloran's JSON output: compact, keys in ascending order, every '/' written as "\/",
// non-ASCII characters as their own UTF-8 bytes, one line feed after the document.
#pragma once

#include <string>

#include "transcription/payloads.h"

namespace velloran {

// The document's bytes, line feed included.
std::string jsonDocument(const SpeechStatusPayload& value);
std::string jsonDocument(const SpeechTranscriptionPayload& value);
std::string jsonDocument(const ErrorDocument& value);

// Writes the document to the file descriptor in one piece (writeAll, fd_io.h). Encoding
// these records cannot fail; the outcome of the write is not tested.
// Text bytes that are not valid UTF-8 are written as U+FFFD, one for each maximal
// invalid sequence, so the document always stays valid JSON.
template <typename Value>
void writeJSON(const Value& value, int to);

}  // namespace velloran
