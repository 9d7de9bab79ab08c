// Velloran's JSON output: compact, keys in ascending order, every '/' written as "\/",
// non-ASCII characters as their own UTF-8 bytes, one line feed after the document.
#pragma once

#include <stdexcept>
#include <string>

#include "transcription/payloads.h"

namespace velloran {

// The document's bytes, line feed included.
std::string jsonDocument(const SpeechStatusPayload& value);
std::string jsonDocument(const SpeechTranscriptionPayload& value);
std::string jsonDocument(const ErrorDocument& value);

// Writes the document to the file descriptor in one piece (writeAll, fd_io.h). Encoding
// these records cannot fail; a write that fails (a full disk, a closed descriptor, a pipe
// whose reader is gone) throws DocumentNotWritten.
// Text bytes that are not valid UTF-8 are written as U+FFFD, one for each maximal
// invalid sequence, so the document always stays valid JSON.
// The document could not be written whole; `error` is the errno of the write.
class DocumentNotWritten : public std::runtime_error {
 public:
  DocumentNotWritten(int error, const std::string& description) : std::runtime_error(description), error_(error) {}
  int error() const { return error_; }

 private:
  int error_;
};

template <typename Value>
void writeJSON(const Value& value, int to);

}  // namespace velloran
