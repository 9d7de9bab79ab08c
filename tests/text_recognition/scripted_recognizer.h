// A recognizer that answers what a test tells it: whether the image decodes, whether
// recognition succeeds, the lines with their candidates, and each range's box answer
// (a rectangle, nothing, or a failure). It records the image bytes it was given and
// every range it was asked for.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "text_recognition/recognizer.h"

namespace quistra::testing {

struct NoBox {};
struct BoxFailure {};
using BoxAnswer = std::variant<CGRect, NoBox, BoxFailure>;

struct ScriptedCandidate {
  std::string string;
  float confidence = 0;
  // Answers by the text that a range covers ("Hello"), then the default.
  std::map<std::string, BoxAnswer> boxes;
  BoxAnswer otherwise = NoBox{};
};

struct ScriptedLine {
  CGRect boundingBox;
  std::vector<ScriptedCandidate> candidates;
};

// Every box query, in the order asked.
struct BoxQuery {
  std::string candidate;
  CharacterRange range;
};

class ScriptedRecognizer final : public Recognizer {
 public:
  bool decodes = true;
  // nullopt: recognition fails.
  std::optional<std::vector<ScriptedLine>> lines = std::vector<ScriptedLine>{};

  std::vector<std::vector<std::uint8_t>> decodedBytes;
  int recognitions = 0;
  std::optional<RecognitionSettings> settings;
  std::shared_ptr<std::vector<BoxQuery>> queries = std::make_shared<std::vector<BoxQuery>>();

  std::unique_ptr<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes) override {
    decodedBytes.emplace_back(bytes.begin(), bytes.end());
    if (!decodes) return nullptr;
    return std::make_unique<DecodedImage>();
  }

  std::optional<std::vector<RecognizedLine>> recognize(const DecodedImage&,
                                                       const RecognitionSettings& given) override {
    ++recognitions;
    settings = given;
    if (!lines) return std::nullopt;
    std::vector<RecognizedLine> out;
    for (const ScriptedLine& line : *lines) out.push_back(recognizedLine(line, queries));
    return out;
  }

  // The plain form of one scripted line, its box queries logged to `log`.
  static RecognizedLine recognizedLine(const ScriptedLine& line,
                                       std::shared_ptr<std::vector<BoxQuery>> log =
                                           std::make_shared<std::vector<BoxQuery>>()) {
    RecognizedLine out{line.boundingBox, {}};
    for (const ScriptedCandidate& candidate : line.candidates) {
      out.candidates.push_back({candidate.string, candidate.confidence,
                                [candidate, log](CharacterRange range) -> std::optional<CGRect> {
                                  log->push_back({candidate.string, range});
                                  if (range.begin > range.end || range.end > candidate.string.size())
                                    throw BoxQueryError("range out of bounds");
                                  const std::string covered =
                                      candidate.string.substr(range.begin, range.end - range.begin);
                                  const auto found = candidate.boxes.find(covered);
                                  const BoxAnswer& answer =
                                      found != candidate.boxes.end() ? found->second : candidate.otherwise;
                                  if (std::holds_alternative<BoxFailure>(answer)) throw BoxQueryError("no box");
                                  if (const auto* rect = std::get_if<CGRect>(&answer)) return *rect;
                                  return std::nullopt;
                                }});
    }
    return out;
  }
};

}  // namespace quistra::testing
