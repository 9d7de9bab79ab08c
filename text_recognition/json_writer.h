// The JSON form of a response and the one function that writes it.
#pragma once

#include <string>
#include <string_view>

#include "text_recognition/response.h"

namespace quistra {

// The empty response, byte for byte; also what is written when a response cannot be
// encoded.
inline constexpr std::string_view kEmptyResponse = R"({"items":[]})";

// The compact document: members in the order items / text, confidence, box /
// x, y, width, height; no line feed. Every slash is escaped, non-ASCII characters are
// their own UTF-8 bytes, numbers are the shortest text that reads back to the same
// value (confidence at 32 bits, the box at 64). kEmptyResponse instead when a
// confidence is not finite or a text is not valid UTF-8.
std::string encodeResponse(const RecognitionResponse& response);

// Writes encodeResponse(response) to fd as one document; a failed write is not reported.
void emitJSON(const RecognitionResponse& response, int fd);

}  // namespace quistra
