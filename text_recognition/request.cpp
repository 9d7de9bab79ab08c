#include "text_recognition/request.h"

#include <simdjson.h>

namespace quistra {

std::optional<RecognitionRequest> decodeRecognitionRequest(std::string json) {
  const std::size_t length = json.size();
  // The reader looks at up to SIMDJSON_PADDING bytes past the text.
  json.append(simdjson::SIMDJSON_PADDING, '\0');
  simdjson::dom::parser parser;
  simdjson::dom::element document;
  if (parser.parse(json.data(), length, false).get(document) != simdjson::SUCCESS) return std::nullopt;

  simdjson::dom::object object;
  if (document.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
  std::string_view image;
  if (object["image"].get_string().get(image) != simdjson::SUCCESS) return std::nullopt;
  // The unescaped image text lives in the parser's own storage, never in `json`.
  json.assign(image);
  return RecognitionRequest{std::move(json)};
}

}  // namespace quistra
