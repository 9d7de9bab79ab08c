// Quistra's whole run from standard-input bytes to the response, with the recognizer
// replaced by the tests' scripted one (tests/text_recognition/scripted_recognizer.h). The
// fuzz input is a script and the standard input: two bytes give the script's length,
// the script says whether the image decodes, whether recognition fails, and which lines,
// candidates (any text, valid UTF-8 or not), confidences, line boxes and box answers (a
// rectangle, nothing, a failure) the recognizer reports; the rest is standard input. So
// the fuzzer reaches the JSON reader, strict base64, the word ranges, box conversion, the
// reading-order sort and the writer in one run.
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
#include "scripted_recognizer.h"
#include "text_recognition/driver.h"
#include "text_recognition/json_writer.h"

namespace {

using namespace support;
using quistra::testing::BoxFailure;
using quistra::testing::NoBox;
using quistra::testing::ScriptedCandidate;
using quistra::testing::ScriptedLine;
using quistra::testing::ScriptedRecognizer;

std::string_view document;
void check(bool condition, const char* what) { fuzzCheck(condition, what, document); }

quistra::CGRect anyRect(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) {
    return {input.ConsumeProbability<double>(), input.ConsumeProbability<double>(),
            input.ConsumeFloatingPointInRange<double>(-0.5, 0.5), input.ConsumeFloatingPointInRange<double>(-0.5, 0.5)};
  }
  auto any = [&] { return std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>()); };
  return {any(), any(), any(), any()};
}

// The recognizer's answers from the script; `confidences` collects every confidence
// handed out (+0 standing for both zeros).
void script(ScriptedRecognizer& recognizer, FuzzedDataProvider input, std::set<float>& confidences) {
  recognizer.decodes = input.ConsumeIntegralInRange(0, 15) != 15;
  if (input.ConsumeIntegralInRange(0, 15) == 15) {
    recognizer.lines = std::nullopt;
    return;
  }
  int count = input.ConsumeIntegralInRange(0, 8);
  for (int l = 0; l < count; ++l) {
    ScriptedLine line;
    line.boundingBox = anyRect(input);
    int candidates = input.ConsumeIntegralInRange(0, 2);
    for (int c = 0; c < candidates; ++c) {
      ScriptedCandidate candidate;
      candidate.string = input.ConsumeRandomLengthString(48);
      candidate.confidence = input.ConsumeIntegralInRange(0, 7) == 7
                                 ? std::bit_cast<float>(input.ConsumeIntegral<std::uint32_t>())
                                 : input.ConsumeFloatingPointInRange<float>(0.0f, 1.0f);
      confidences.insert(candidate.confidence == 0 ? 0.0f : candidate.confidence);
      switch (input.ConsumeIntegralInRange(0, 2)) {
        case 0: candidate.otherwise = anyRect(input); break;
        case 1: candidate.otherwise = NoBox{}; break;
        default: candidate.otherwise = BoxFailure{};
      }
      // A different answer for the text's first few bytes, when a word covers just those.
      if (input.ConsumeBool()) candidate.boxes[candidate.string.substr(0, input.ConsumeIntegralInRange(1, 8))] = anyRect(input);
      line.candidates.push_back(std::move(candidate));
    }
    recognizer.lines->push_back(std::move(line));
  }
}

void checkRange(const std::string& text, quistra::CharacterRange range) {
  auto startsCharacter = [&](std::size_t at) {
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
  };
  check(range.begin <= range.end && range.end <= text.size(), "a box query range out of bounds");
  if (simdjson::validate_utf8(text.data(), text.size())) {
    check(startsCharacter(range.begin) && startsCharacter(range.end), "a box query range splits a character");
  }
}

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

struct NoJudgement {};

// Whether the request is usable as far as the JSON and base64 rules go, judged
// independently of the program's own reader and decoder.
bool requestIsUsable(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return false;
  static simdjson::dom::parser parser;
  simdjson::dom::element root;
  simdjson::error_code parsed = parser.parse(reinterpret_cast<const char*>(data), size).get(root);
  // Numbers out of simdjson's range are JSON still, and the program reads past them: no
  // judgement then.
  if (parsed == simdjson::NUMBER_ERROR) throw NoJudgement{};
  if (parsed != simdjson::SUCCESS) return false;
  std::string_view image;
  if (root["image"].get(image) != simdjson::SUCCESS) return false;
  auto bytes = referenceBase64Decode(image, {.requirePadding = true});
  return bytes && !bytes->empty();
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
  std::size_t scriptSize = size >= 2 ? std::min<std::size_t>(size - 2, data[0] | (data[1] << 8)) : 0;
  const std::uint8_t* in = data + std::min<std::size_t>(size, 2) + scriptSize;
  const std::size_t inSize = size - (in - data);
  ScriptedRecognizer recognizer;
  std::set<float> confidences;
  script(recognizer, FuzzedDataProvider(data + std::min<std::size_t>(size, 2), scriptSize), confidences);

  static Streams streams;
  streams.load(in, inSize);
  int status = quistra::runQuistra(recognizer, streams.in, streams.out);
  const std::string out = streams.written();
  document = out;
  check(status == 0, "an exit status other than 0");
  check(!out.empty(), "no response");
  checkCompactForm(out);
  for (const auto& query : *recognizer.queries) checkRange(query.candidate, query.range);
  static simdjson::dom::parser parser;
  simdjson::dom::element root;
  check(parser.parse(out).get(root) == simdjson::SUCCESS, "the response is not valid JSON");
  bool usable = true;
  try {
    usable = requestIsUsable(in, inSize);
  } catch (const NoJudgement&) {
  }
  if (!usable || !recognizer.decodes) {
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
    check(confidences.count(asFloat == 0 ? 0.0f : asFloat) == 1, "a confidence the recognizer never gave");
  }
  return 0;
}
