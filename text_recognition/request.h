// The request document on standard input: one JSON object whose "image" member is a
// string holding the image file as base64 text.
#pragma once

#include <optional>
#include <string>

namespace quistra {

struct RecognitionRequest {
  std::string image;  // base64 text, as written in the request
};

// Decodes the whole of `json` as one request, or nullopt when it is unusable: not one
// well-formed JSON value (anything after it included), not UTF-8 (a byte order mark is
// not skipped), a top-level value that is not an object, or an "image" member that is
// missing, null or not a string. Members other than "image" are ignored whatever they
// hold, up to the JSON reader's nesting limit of 1024 levels (deeper documents are
// refused). Of duplicate "image" members the first counts. The text's buffer is reused
// for the image text, so that a large request is not held twice.
std::optional<RecognitionRequest> decodeRecognitionRequest(std::string json);

}  // namespace quistra
