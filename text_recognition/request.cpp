#include "text_recognition/request.h"

#include <simdjson.h>

namespace quistra {

std::optional<RecognitionRequest> decodeRecognitionRequest(std::string& json) {
  const std::size_t length = json.size();
  json.append(simdjson::SIMDJSON_PADDING, '\0');
  simdjson::dom::parser parser;
  simdjson::dom::element document;
  const simdjson::error_code parsed = parser.parse(json.data(), length, false).get(document);
  json.resize(length);
  if (parsed != simdjson::SUCCESS) return std::nullopt;

  simdjson::dom::object object;
  if (document.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
  std::string_view image;
  if (object["image"].get_string().get(image) != simdjson::SUCCESS) return std::nullopt;
  return RecognitionRequest{std::string(image)};
}

}  // namespace quistra
