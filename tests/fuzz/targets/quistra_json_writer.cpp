// Quistra's response writer against a JSON parser: items with arbitrary texts and any
// float and double bit patterns. Documented behaviour: when every text is valid UTF-8 and
// every number finite, the document parses back to the same texts exactly and the same
// numbers at their width (confidence 32 bits, box 64), members in the order items / text,
// confidence, box / x, y, width, height, no line feed; otherwise exactly {"items":[]}.
#include <fuzzer/FuzzedDataProvider.h>
#include <simdjson.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "json_checks.h"
#include "text_recognition/json_writer.h"
#include "utf8_reference.h"

namespace {

using namespace support;

std::string_view document;
void check(bool condition, const char* what) { fuzzCheck(condition, what, document); }

float anyFloat(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) return input.ConsumeFloatingPointInRange<float>(0.0f, 1.0f);
  return std::bit_cast<float>(input.ConsumeIntegral<std::uint32_t>());
}

// Box values: the writer is only ever given boxes clamped into 0..1 (or, broken, not
// finite). Any bit pattern, folded into -1..1 when finite: whole numbers above 2^64 would
// be written in full, which JSON allows but simdjson refuses as too big an integer.
double anyDouble(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) return input.ConsumeProbability<double>();
  double value = std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>());
  return std::isfinite(value) && std::fabs(value) > 1 ? 1 / value : value;
}

// The keys of `object`, in document order, must be exactly `keys`.
simdjson::dom::object checkKeys(simdjson::dom::element element, std::initializer_list<std::string_view> keys) {
  simdjson::dom::object object;
  check(element.get(object) == simdjson::SUCCESS, "not an object");
  auto expected = keys.begin();
  for (auto field : object) {
    check(expected != keys.end() && field.key == *expected, "members missing, extra or out of order");
    ++expected;
  }
  check(expected == keys.end(), "a member is missing");
  return object;
}

void checkDouble(simdjson::dom::element element, double written) {
  double read = 0;
  check(element.get(read) == simdjson::SUCCESS, "a box value is not a number");
  check(read == written, "a box value did not come back at 64 bits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  quistra::RecognitionResponse response;
  bool encodable = true;
  int count = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) {
    quistra::TextItem item;
    item.confidence = anyFloat(input);
    item.box = {anyDouble(input), anyDouble(input), anyDouble(input), anyDouble(input)};
    item.text = i + 1 == count ? input.ConsumeRemainingBytesAsString() : input.ConsumeRandomLengthString(64);
    encodable = encodable && std::isfinite(item.confidence) && std::isfinite(item.box.x) &&
                std::isfinite(item.box.y) && std::isfinite(item.box.width) && std::isfinite(item.box.height) &&
                isValidUtf8(item.text);
    response.items.push_back(std::move(item));
  }

  const std::string bytes = quistra::encodeResponse(response);
  document = bytes;
  if (!encodable) {
    check(bytes == quistra::kEmptyResponse, "an unencodable response did not give the empty response");
    return 0;
  }
  checkCompactForm(bytes);
  static simdjson::dom::parser parser;
  simdjson::dom::element root;
  check(parser.parse(bytes).get(root) == simdjson::SUCCESS, "the document is not valid JSON");
  simdjson::dom::array items;
  check(checkKeys(root, {"items"})["items"].get(items) == simdjson::SUCCESS, "items is not an array");
  check(items.size() == response.items.size(), "the number of items changed");

  // Each confidence's own characters, read as a 32-bit float: the shortest text that
  // reads back to the same float (a detour through double could round twice).
  std::size_t searchFrom = 0;
  std::size_t i = 0;
  for (auto element : items) {
    const quistra::TextItem& item = response.items[i++];
    auto object = checkKeys(element, {"text", "confidence", "box"});
    std::string_view text;
    check(object["text"].get(text) == simdjson::SUCCESS && text == item.text, "a text did not come back equal");
    std::size_t at = bytes.find(",\"confidence\":", searchFrom);
    check(at != std::string::npos, "no confidence member");
    at += 14;
    std::size_t end = bytes.find(',', at);
    std::string number = bytes.substr(at, end - at);
    float read = std::strtof(number.c_str(), nullptr);
    check(std::bit_cast<std::uint32_t>(read) == std::bit_cast<std::uint32_t>(item.confidence) ||
              (read == 0 && item.confidence == 0),
          "a confidence did not come back at 32 bits");
    searchFrom = end;
    auto box = checkKeys(object["box"], {"x", "y", "width", "height"});
    checkDouble(box["x"], item.box.x);
    checkDouble(box["y"], item.box.y);
    checkDouble(box["width"], item.box.width);
    checkDouble(box["height"], item.box.height);
  }
  return 0;
}
