// Quistra's whole run from standard-input bytes to the response, with the recognizer
// replaced by one the fuzz input scripts: the decoded image bytes themselves say whether
// the image decodes, whether recognition fails, and which lines, candidates (any text,
// valid UTF-8 or not), confidences, line boxes and box answers (a rectangle, nothing, a
// failure) it reports. So the fuzzer reaches the JSON reader, strict base64, the word
// ranges, box conversion, the reading-order sort and the writer in one run.
//
// Checks: exactly one response, valid JSON in the writer's form; the empty response when
// the request is unusable by the reference decoders' judgement; every item's text
// non-empty and trimmed, its box inside the image, its confidence one the recognizer
// gave; every range handed to the box query in bounds and on character boundaries.
#include <fuzzer/FuzzedDataProvider.h>
#include <simdjson.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "json_checks.h"
#include "reference_base64.h"
#include "text_recognition/driver.h"
#include "text_recognition/emit_json.h"

namespace {

using namespace vqtest;

std::string_view document;
void check(bool condition, const char* what) { fuzzCheck(condition, what, document); }

class ScriptImage final : public quistra::DecodedImage {
 public:
  explicit ScriptImage(std::vector<std::uint8_t> bytes) : script(std::move(bytes)) {}
  std::vector<std::uint8_t> script;
};

quistra::CGRect anyRect(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) {
    return {input.ConsumeProbability<double>(), input.ConsumeProbability<double>(),
            input.ConsumeFloatingPointInRange<double>(-0.5, 0.5), input.ConsumeFloatingPointInRange<double>(-0.5, 0.5)};
  }
  auto any = [&] { return std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>()); };
  return {any(), any(), any(), any()};
}

class ScriptedByImage final : public quistra::Recognizer {
 public:
  std::set<float> confidences;  // every confidence handed out, +0 standing for both zeros

  std::unique_ptr<quistra::DecodedImage> decodeImage(std::span<const std::uint8_t> bytes) override {
    if (!bytes.empty() && bytes[0] % 16 == 15) return nullptr;  // "not an image"
    return std::make_unique<ScriptImage>(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }

  std::optional<std::vector<quistra::RecognizedLine>> recognize(const quistra::DecodedImage& image,
                                                                const quistra::RecognitionSettings&) override {
    const auto& script = dynamic_cast<const ScriptImage&>(image).script;
    FuzzedDataProvider input(script.data(), script.size());
    input.ConsumeIntegral<std::uint8_t>();  // the decode outcome, above
    if (input.ConsumeIntegralInRange(0, 15) == 15) return std::nullopt;  // recognition failed
    std::vector<quistra::RecognizedLine> lines;
    int count = input.ConsumeIntegralInRange(0, 8);
    for (int l = 0; l < count; ++l) {
      quistra::RecognizedLine line;
      line.boundingBox = anyRect(input);
      int candidates = input.ConsumeIntegralInRange(0, 2);
      for (int c = 0; c < candidates; ++c) {
        quistra::RecognizedCandidate candidate;
        candidate.string = input.ConsumeRandomLengthString(48);
        candidate.confidence = input.ConsumeIntegralInRange(0, 7) == 7
                                   ? std::bit_cast<float>(input.ConsumeIntegral<std::uint32_t>())
                                   : input.ConsumeFloatingPointInRange<float>(0.0f, 1.0f);
        confidences.insert(candidate.confidence == 0 ? 0.0f : candidate.confidence);
        int policy = input.ConsumeIntegralInRange(0, 3);
        quistra::CGRect rect = anyRect(input);
        std::string text = candidate.string;
        candidate.boundingBox = [policy, rect, text](quistra::CharacterRange range) -> std::optional<quistra::CGRect> {
          checkRange(text, range);
          int answer = policy == 3 ? static_cast<int>((range.begin * 7 + range.end) % 3) : policy;
          if (answer == 1) return std::nullopt;
          if (answer == 2) throw quistra::BoxQueryError("no box for this range");
          quistra::CGRect box = rect;
          box.x += 0.01 * static_cast<double>(range.begin);
          return box;
        };
        line.candidates.push_back(std::move(candidate));
      }
      lines.push_back(std::move(line));
    }
    return lines;
  }

  static void checkRange(const std::string& text, quistra::CharacterRange range) {
    auto startsCharacter = [&](std::size_t at) {
      return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    };
    check(range.begin <= range.end && range.end <= text.size(), "a box query range out of bounds");
    if (simdjson::validate_utf8(text.data(), text.size())) {
      check(startsCharacter(range.begin) && startsCharacter(range.end), "a box query range splits a character");
    }
  }
};

// Standard input and output as memory files, reused from run to run.
struct Streams {
  int in = memfd_create("quistra-in", 0);
  int out = memfd_create("quistra-out", 0);

  void load(const std::uint8_t* data, std::size_t size) {
    ftruncate(in, 0);
    ftruncate(out, 0);
    if (size > 0) pwrite(in, data, size, 0);
    lseek(in, 0, SEEK_SET);
    lseek(out, 0, SEEK_SET);
  }
  std::string written() const {
    std::string bytes(static_cast<std::size_t>(lseek(out, 0, SEEK_END)), '\0');
    if (!bytes.empty()) pread(out, bytes.data(), bytes.size(), 0);
    return bytes;
  }
};

// Whether the request is usable as far as the JSON and base64 rules go, judged
// independently of the program's own reader and decoder.
bool requestIsUsable(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return false;
  static simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(reinterpret_cast<const char*>(data), size).get(root) != simdjson::SUCCESS) return false;
  std::string_view image;
  if (root["image"].get(image) != simdjson::SUCCESS) return false;
  auto bytes = referenceBase64Decode(image, {.requirePadding = true});
  return bytes && !bytes->empty() && (*bytes)[0] % 16 != 15;
}

bool isTrimmedAtEnds(std::string_view text) {
  for (std::string_view space : {" ", "\t", "\n", "\v", "\f", "\r", "\xC2\x85", "\xC2\xA0", "\xE2\x80\x80",
                                 "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE3\x80\x80"}) {
    if (text.starts_with(space) || text.ends_with(space)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Streams streams;
  streams.load(data, size);
  ScriptedByImage recognizer;
  int status = quistra::runQuistra(recognizer, streams.in, streams.out);
  const std::string out = streams.written();
  document = out;
  check(status == 0, "an exit status other than 0");
  check(!out.empty(), "no response");
  checkCompactForm(out);
  static simdjson::dom::parser parser;
  simdjson::dom::element root;
  check(parser.parse(out).get(root) == simdjson::SUCCESS, "the response is not valid JSON");
  if (!requestIsUsable(data, size)) {
    check(out == quistra::kEmptyResponse, "an unusable request was not answered with the empty response");
    return 0;
  }
  simdjson::dom::array items;
  check(root["items"].get(items) == simdjson::SUCCESS, "no items array");
  for (auto item : items) {
    std::string_view text;
    double confidence = 0, x = 0, y = 0, width = 0, height = 0;
    check(item["text"].get(text) == simdjson::SUCCESS && item["confidence"].get(confidence) == simdjson::SUCCESS &&
              item["box"]["x"].get(x) == simdjson::SUCCESS && item["box"]["y"].get(y) == simdjson::SUCCESS &&
              item["box"]["width"].get(width) == simdjson::SUCCESS &&
              item["box"]["height"].get(height) == simdjson::SUCCESS,
          "an item lacks a member");
    check(!text.empty() && isTrimmedAtEnds(text), "an item text empty or untrimmed");
    check(0 <= x && x <= 1 && 0 <= y && y <= 1 && 0 <= height && height <= 1 && 0 <= width && width <= 1 - x,
          "a box outside the image");
    float asFloat = static_cast<float>(confidence);
    check(recognizer.confidences.count(asFloat == 0 ? 0.0f : asFloat) == 1, "a confidence the recognizer never gave");
  }
  return 0;
}
