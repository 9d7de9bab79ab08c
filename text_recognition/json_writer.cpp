/*
 * Builds the response as one string, appending each item's members by hand, and sends it out only
 * when complete. Items are checked before they are appended, so the append helpers can assume
 * valid UTF-8 and finite numbers.
 */
#include "text_recognition/json_writer.h"

#include <charconv>
#include <cmath>

#include <simdjson.h>

#include "text_recognition/fd_io.h"

namespace quistra {
namespace {

void appendString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the control test below;
    // unsigned, they are copied through as UTF-8.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

// Keeps the argument's own type, since the shortest form depends on it: 0.9f prints as 0.9, but
// widened to double it would print as 0.8999999761581421. The longest shortest-form double fits
// well within 64 characters.
template <typename Number>
void appendNumber(std::string& out, Number value) {
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// JSON has no form for infinity or NaN, so the box values are tested as well as the confidence.
bool encodable(const TextItem& item) {
  return std::isfinite(item.confidence) && std::isfinite(item.box.x) && std::isfinite(item.box.y) &&
         std::isfinite(item.box.width) && std::isfinite(item.box.height) &&
         simdjson::validate_utf8(item.text.data(), item.text.size());
}

}  // namespace

std::string encodeResponse(const RecognitionResponse& response) {
  std::string out = R"({"items":[)";
  bool first = true;
  for (const TextItem& item : response.items) {
    // One bad item discards the whole document, including items already appended.
    if (!encodable(item)) return std::string(kEmptyResponse);
    if (!first) out.push_back(',');
    first = false;
    out += R"({"text":)";
    appendString(out, item.text);
    out += R"(,"confidence":)";
    appendNumber(out, item.confidence);
    out += R"(,"box":{"x":)";
    appendNumber(out, item.box.x);
    out += R"(,"y":)";
    appendNumber(out, item.box.y);
    out += R"(,"width":)";
    appendNumber(out, item.box.width);
    out += R"(,"height":)";
    appendNumber(out, item.box.height);
    out += "}}";
  }
  out += "]}";
  return out;
}

void emitJSON(const RecognitionResponse& response, int fd) { writeAll(fd, encodeResponse(response)); }

}  // namespace quistra
