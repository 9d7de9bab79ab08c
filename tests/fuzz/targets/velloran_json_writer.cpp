// Velloran's JSON writer against a JSON parser: every record the writer takes, filled with
// arbitrary texts and numbers, must come back from simdjson as it went in: texts equal
// when they are valid UTF-8, and with each maximal invalid subpart replaced by U+FFFD when
// they are not (the writer's documented handling); integers exact; keys in ascending
// order; one line feed at the end and nowhere else.
#include <fuzzer/FuzzedDataProvider.h>
#include <simdjson.h>

#include <cstdint>
#include <string>
#include <vector>

#include "json_checks.h"
#include "transcription/json_writer.h"
#include "utf8_reference.h"

namespace {

using namespace support;

// Points into the `bytes` of the current run, so it means something only from the start of `parse`
// until that string changes or dies. `parse` sets it before the first check of a run.
std::string_view document;  // the document under check, for failure messages

void check(bool condition, const char* what) { fuzzCheck(condition, what, document); }

// Expects invalid text to come back repaired, not refused. For the bytes E2 82 41, E2 82 is a
// cut-off three-byte sequence and counts as one subpart, so the expected text is one U+FFFD and
// then "A". For C0 AF neither byte can start a sequence, so two U+FFFD are expected.
void checkText(simdjson::dom::element element, const std::string& written) {
  std::string_view read;
  check(element.get(read) == simdjson::SUCCESS, "a text is not a string");
  if (isValidUtf8(written)) {
    check(read == written, "a valid UTF-8 text did not come back equal");
  } else {
    check(read == replacingInvalidUtf8(written), "invalid UTF-8 not replaced by U+FFFD per maximal subpart");
  }
}

// simdjson converts no floating-point number here, so a value written as 5.0 or 5e0 fails as
// surely as a wrong one.
void checkInteger(simdjson::dom::element element, std::int64_t written) {
  std::int64_t read = 0;
  check(element.get(read) == simdjson::SUCCESS && read == written, "an integer did not come back equal");
}

// The object's keys, in document order, must be exactly `keys` (ascending).
simdjson::dom::object checkKeys(simdjson::dom::element element, std::initializer_list<std::string_view> keys) {
  simdjson::dom::object object;
  check(element.get(object) == simdjson::SUCCESS, "not an object");
  auto expected = keys.begin();
  for (auto field : object) {
    // The end test must stand first: with a surplus field `expected` is already past the list and
    // must not be read. Against {"endMs", "startMs", "text"}, a document that goes from "endMs"
    // straight to "text" fails at its second field, and a repeated key fails in the same way.
    check(expected != keys.end() && field.key == *expected, "keys missing, extra or not in ascending order");
    ++expected;
  }
  // The loop sees only the fields that are there, so a document that stops early shows up here.
  check(expected == keys.end(), "a key is missing");
  return object;
}

void checkToken(simdjson::dom::element element, const velloran::SpeechTokenPayload& token) {
  auto object = checkKeys(element, {"endMs", "startMs", "text"});
  checkInteger(object["endMs"], token.endMs);
  checkInteger(object["startMs"], token.startMs);
  checkText(object["text"], token.text);
}

void checkSegment(simdjson::dom::element element, const velloran::SpeechSegmentPayload& segment) {
  auto object = checkKeys(element, {"endMs", "startMs", "text", "tokens"});
  checkInteger(object["endMs"], segment.endMs);
  checkInteger(object["startMs"], segment.startMs);
  checkText(object["text"], segment.text);
  simdjson::dom::array tokens;
  // The counts are compared before the loop because `i` indexes the written tokens without a bound
  // of its own.
  check(object["tokens"].get(tokens) == simdjson::SUCCESS && tokens.size() == segment.tokens.size(), "tokens");
  std::size_t i = 0;
  for (auto token : tokens) checkToken(token, segment.tokens[i++]);
}

// Covers the whole signed 64-bit range, so times may be negative and an end may lie before its
// start; the writer has to carry them unchanged.
std::int64_t anyInteger(FuzzedDataProvider& input) { return input.ConsumeIntegral<std::int64_t>(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Kept between runs so that its buffers are reused. Elements and the texts read from them live
  // in the parser and hold until its next parse, which is why a run parses once and finishes its
  // checks on that result.
  static simdjson::dom::parser parser;
  std::string bytes;
  simdjson::dom::element root;
  // Call only after `bytes` is filled; it leaves the parsed document in `root`.
  auto parse = [&] {
    document = bytes;
    // Searching from the front finds the first line feed, so finding it at the last index proves
    // there is no other. For "{}\n" both are 2. A line feed inside a text must therefore arrive
    // escaped. The empty test guards `back`.
    check(!bytes.empty() && bytes.back() == '\n' && bytes.find('\n') == bytes.size() - 1,
          "not exactly one line feed, at the end");
    checkCompactForm(std::string_view(bytes).substr(0, bytes.size() - 1));
    // simdjson also refuses invalid UTF-8, so success here shows that no raw invalid byte of an
    // input text reached the output.
    check(parser.parse(bytes).get(root) == simdjson::SUCCESS, "the document is not valid JSON");
  };

  // Once the input has run out the provider returns the lower bound, so an empty input tests an
  // error document with an empty text.
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: {
      velloran::ErrorDocument error{input.ConsumeRemainingBytesAsString()};
      bytes = velloran::jsonDocument(error);
      parse();
      checkText(checkKeys(root, {"error"})["error"], error.error);
      break;
    }
    case 1: {
      velloran::SpeechStatusPayload status;
      status.available = input.ConsumeBool();
      status.supported = input.ConsumeBool();
      status.installed = input.ConsumeBool();
      status.assetStatus = input.ConsumeRandomLengthString(64);
      if (input.ConsumeBool()) status.reason = input.ConsumeRandomLengthString(256);
      // Takes what is left of the input, so it has to be the last read; an earlier place would
      // starve the fields after it.
      status.locale = input.ConsumeRemainingBytesAsString();
      bytes = velloran::jsonDocument(status);
      parse();
      // Without a reason the key itself must be missing; "reason": null would fail against the
      // shorter list.
      auto object = status.reason ? checkKeys(root, {"assetStatus", "available", "installed", "locale", "reason", "supported"})
                                  : checkKeys(root, {"assetStatus", "available", "installed", "locale", "supported"});
      checkText(object["assetStatus"], status.assetStatus);
      checkText(object["locale"], status.locale);
      if (status.reason) checkText(object["reason"], *status.reason);
      bool flag = false;
      check(object["available"].get(flag) == simdjson::SUCCESS && flag == status.available, "available");
      check(object["installed"].get(flag) == simdjson::SUCCESS && flag == status.installed, "installed");
      check(object["supported"].get(flag) == simdjson::SUCCESS && flag == status.supported, "supported");
      break;
    }
    default: {
      velloran::SpeechTranscriptionPayload transcription;
      int segments = input.ConsumeIntegralInRange(0, 4);
      for (int s = 0; s < segments; ++s) {
        velloran::SpeechSegmentPayload segment;
        segment.text = input.ConsumeRandomLengthString(64);
        segment.startMs = anyInteger(input);
        segment.endMs = anyInteger(input);
        int tokens = input.ConsumeIntegralInRange(0, 4);
        for (int t = 0; t < tokens; ++t) {
          // Braces evaluate their elements from left to right, so the text is taken before the two
          // numbers and the same input always builds the same token.
          segment.tokens.push_back({input.ConsumeRandomLengthString(32), anyInteger(input), anyInteger(input)});
        }
        transcription.segments.push_back(std::move(segment));
      }
      transcription.text = input.ConsumeRemainingBytesAsString();
      bytes = velloran::jsonDocument(transcription);
      parse();
      auto object = checkKeys(root, {"segments", "text"});
      checkText(object["text"], transcription.text);
      simdjson::dom::array list;
      check(object["segments"].get(list) == simdjson::SUCCESS && list.size() == transcription.segments.size(),
            "segments");
      std::size_t i = 0;
      for (auto segment : list) checkSegment(segment, transcription.segments[i++]);
    }
  }
  return 0;
}
