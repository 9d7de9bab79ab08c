// Checks of the documents the programs write, with a real JSON parser.
#pragma once

#include <simdjson.h>

#include <optional>
#include <string>

namespace support {

// True when `text` is exactly one JSON value in valid UTF-8.
inline bool isJson(const std::string& text) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  return parser.parse(text).get(root) == simdjson::SUCCESS;
}

// The "error" text of an error document ({"error": text} and nothing else, one line feed
// after it), or nullopt when `text` is not one.
inline std::optional<std::string> errorText(const std::string& text) {
  if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1) return std::nullopt;
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  if (parser.parse(text).get(object) != simdjson::SUCCESS || object.size() != 1) return std::nullopt;
  std::string_view message;
  if (object["error"].get(message) != simdjson::SUCCESS) return std::nullopt;
  return std::string(message);
}

// The number of items of a recognition response, or nullopt when `text` is not one
// (an object whose only member is the array "items", no line feed).
inline std::optional<std::size_t> responseItems(const std::string& text) {
  if (text.empty() || text.back() == '\n') return std::nullopt;
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  if (parser.parse(text).get(object) != simdjson::SUCCESS || object.size() != 1) return std::nullopt;
  simdjson::dom::array items;
  if (object["items"].get(items) != simdjson::SUCCESS) return std::nullopt;
  return items.size();
}

}  // namespace support
