/*
 * Turns a result record into JSON text in two steps: an encode overload builds a tree of
 * JSONValue, then appendValue walks the tree and appends its bytes to one string. Member order and
 * escaping are settled in the second step, so an encode overload only pairs keys with values. The
 * text is complete before writeJSON hands it to writeAll, and a failed write becomes a
 * DocumentNotWritten.
 */
#include "transcription/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "transcription/fd_io.h"
#include "transcription/utf8.h"

namespace velloran {
namespace {

// A JSON value as the records encode into it: objects keep their members in the
// order the record puts them; the serializer sorts them by key.
struct JSONValue;
// Declared ahead because a value holds vectors of values and members; std::vector accepts an
// element type that is still incomplete here.
struct JSONMember;
using JSONArray = std::vector<JSONValue>;
using JSONObject = std::vector<JSONMember>;
struct JSONValue {
  // A new alternative needs its own branch in appendValue, whose last branch takes whatever
  // remains for an object.
  std::variant<bool, std::int64_t, std::string, JSONArray, JSONObject> content;
};
struct JSONMember {
  std::string first;
  JSONValue second;
};

JSONValue encode(const SpeechTokenPayload& token) {
  return {JSONObject{{"text", {token.text}}, {"startMs", {token.startMs}}, {"endMs", {token.endMs}}}};
}

JSONValue encode(const SpeechSegmentPayload& segment) {
  JSONArray tokens;
  tokens.reserve(segment.tokens.size());
  for (const SpeechTokenPayload& token : segment.tokens) tokens.push_back(encode(token));
  return {JSONObject{{"text", {segment.text}},
                     {"startMs", {segment.startMs}},
                     {"endMs", {segment.endMs}},
                     {"tokens", {std::move(tokens)}}}};
}

JSONValue encode(const SpeechTranscriptionPayload& transcription) {
  JSONArray segments;
  segments.reserve(transcription.segments.size());
  for (const SpeechSegmentPayload& segment : transcription.segments) segments.push_back(encode(segment));
  return {JSONObject{{"text", {transcription.text}}, {"segments", {std::move(segments)}}}};
}

JSONValue encode(const SpeechStatusPayload& status) {
  JSONObject members{{"available", {status.available}},
                     {"supported", {status.supported}},
                     {"installed", {status.installed}},
                     {"locale", {status.locale}},
                     {"assetStatus", {status.assetStatus}}};
  // JSONValue has no null, so an absent reason adds no member at all.
  if (status.reason) members.push_back({"reason", JSONValue{*status.reason}});
  return {std::move(members)};
}

JSONValue encode(const ErrorDocument& document) { return {JSONObject{{"error", {document.error}}}}; }

// Goes through the text one decoded sequence at a time. Each step moves on by decoded.length, so
// an invalid sequence yields one replacement mark however many bytes it spans.
void appendString(std::string& out, std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t position = 0;
  while (position < text.size()) {
    const DecodedCodePoint decoded = decodeUTF8(text, position);
    if (!decoded.valid) {
      out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
    } else if (decoded.length > 1) {
      // Longer sequences are copied whole, since everything JSON requires to be escaped is a
      // single byte.
      out.append(text.substr(position, decoded.length));
    } else {
      const char c = text[position];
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
          if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out.push_back(kHexDigits[(c >> 4) & 0xF]);
            out.push_back(kHexDigits[c & 0xF]);
          } else {
            out.push_back(c);
          }
      }
    }
    position += decoded.length;
  }
  out.push_back('"');
}

void appendValue(std::string& out, const JSONValue& value);

void appendObject(std::string& out, const JSONObject& object) {
  std::vector<const JSONMember*> members;
  members.reserve(object.size());
  for (const auto& member : object) members.push_back(&member);
  // Sorts pointers, so the members are neither copied nor moved. Keys compare byte by byte: a
  // segment comes out as endMs, startMs, text, tokens.
  std::stable_sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  out.push_back('{');
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out.push_back(',');
    appendString(out, members[i]->first);
    out.push_back(':');
    appendValue(out, members[i]->second);
  }
  out.push_back('}');
}

void appendValue(std::string& out, const JSONValue& value) {
  if (const bool* flag = std::get_if<bool>(&value.content)) {
    out += *flag ? "true" : "false";
  } else if (const std::int64_t* number = std::get_if<std::int64_t>(&value.content)) {
    // The longest 64-bit number, -9223372036854775808, takes 20 characters, so to_chars cannot run
    // out of room and its error code needs no check.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, *number).ptr;
    out.append(digits, end);
  } else if (const std::string* text = std::get_if<std::string>(&value.content)) {
    appendString(out, *text);
  } else if (const JSONArray* array = std::get_if<JSONArray>(&value.content)) {
    out.push_back('[');
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (i > 0) out.push_back(',');
      appendValue(out, (*array)[i]);
    }
    out.push_back(']');
  } else {
    appendObject(out, std::get<JSONObject>(value.content));
  }
}

std::string document(const JSONValue& value) {
  std::string out;
  appendValue(out, value);
  out.push_back('\n');
  return out;
}

}  // namespace

std::string jsonDocument(const SpeechStatusPayload& value) { return document(encode(value)); }
std::string jsonDocument(const SpeechTranscriptionPayload& value) { return document(encode(value)); }
std::string jsonDocument(const ErrorDocument& value) { return document(encode(value)); }

template <typename Value>
void writeJSON(const Value& value, int to) {
  // A failure may come after part of the document has gone out, so the exception does not mean
  // that nothing was written.
  const int error = writeAll(to, jsonDocument(value));
  if (error != 0) {
    const std::string where = to == 1 ? "standard output" : to == 2 ? "standard error" : "descriptor " + std::to_string(to);
    throw DocumentNotWritten(error, "The result could not be written to " + where + ": " + std::strerror(error) + ".");
  }
}

// The template's body is visible only in this file, so a further record type needs its own line
// here or its callers will not link.
template void writeJSON(const SpeechStatusPayload&, int);
template void writeJSON(const SpeechTranscriptionPayload&, int);
template void writeJSON(const ErrorDocument&, int);

}  // namespace velloran
