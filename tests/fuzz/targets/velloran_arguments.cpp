// Velloran's driver from the argument list to its documents, over the scripted speech
// service: the fuzz input scripts the service (system version, availability, locale and
// asset answers, failures, the result stream with arbitrary texts and times) and then
// gives the arguments, separated by NUL bytes. Every run must keep the output
// discipline (one document, on the stream its exit status names, valid JSON in the
// writer's form), and a transcription document must keep its invariants: segments
// ordered by start then end, trimmed non-empty texts, 0 <= start <= end, tokens inside
// their segment, the text the segments' texts joined by single spaces.
#include <fuzzer/FuzzedDataProvider.h>
#include <simdjson.h>

#include <cstdint>
#include <string>
#include <vector>

#include "json_checks.h"
#include "scripted_speech_service.h"
#include "velloran_runner.h"

namespace {

using namespace support;
using namespace velloran;
using namespace velloran::testing;

// A view that owns nothing: each run points it at one of its own outcome's strings before the
// first check, so the text under judgement goes along with every condition tested.
std::string_view document;
void check(bool condition, const char* what) { fuzzCheck(condition, what, document); }

// Picks 0 and 1 give ordinary and special times; 2 and 3 both fall to the raw bits, so half the
// picks go there. Once the input has run out, every draw gives its lowest value, and the result is
// a valid time of 0/1000.
CMTime anyTime(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:  // the usual: milliseconds on a valid time
      // At timescale 1000 the range reaches 4000 seconds; a draw of 1500 is 1.5 s.
      return CMTimeMake(input.ConsumeIntegralInRange<std::int64_t>(0, 4'000'000), 1000);
    case 1:  // the special times
      switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0: return kCMTimeInvalid;
        case 1: return kCMTimePositiveInfinity;
        case 2: return kCMTimeNegativeInfinity;
        default: return kCMTimeIndefinite;
      }
    default: {  // any bits at all
      // Value, timescale and flags are drawn independently, so the timescale can be zero or
      // negative and the flags can contradict the numbers.
      CMTime time;
      time.value = input.ConsumeIntegral<std::int64_t>();
      time.timescale = input.ConsumeIntegral<std::int32_t>();
      time.flags = input.ConsumeIntegral<std::uint32_t>();
      return time;
    }
  }
}

// The braces fix the order of the draws, start before duration. Neither depends on the other, so a
// range can have a negative or invalid duration.
CMTimeRange anyRange(FuzzedDataProvider& input) { return {anyTime(input), anyTime(input)}; }

SpeechTranscriberResult anyResult(FuzzedDataProvider& input) {
  SpeechTranscriberResult result;
  result.isFinal = input.ConsumeBool();
  int runs = input.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < runs; ++i) {
    std::string piece = input.ConsumeRandomLengthString(24);
    // Begin and end are computed before the piece is appended, so the runs adjoin without a gap:
    // "ab" then "cde" gives 0 to 2 and 2 to 5. An empty piece makes a run of no characters.
    AttributedRun run{result.text.characters.size(), result.text.characters.size() + piece.size(), std::nullopt};
    if (input.ConsumeBool()) run.audioTimeRange = anyRange(input);
    result.text.characters += piece;
    result.text.runs.push_back(run);
  }
  // Drawn apart from the runs' times, so a run may well lie outside its result's range.
  result.range = anyRange(input);
  return result;
}

// Only a draw of 7 out of 0 to 7 gives the failure, so most runs get past this step and reach the
// later ones.
std::optional<std::string> maybeFailure(FuzzedDataProvider& input, const char* description) {
  if (input.ConsumeIntegralInRange(0, 7) != 7) return std::nullopt;
  return std::string(description);
}

// The order of the draws is the input format: adding, removing or moving one changes what every
// saved input after that point means.
SpeechScript anyScript(FuzzedDataProvider& input) {
  SpeechScript script;
  // Zero bytes (or none left) choose the ordinary answer: a seed of a few zero bytes
  // after its arguments runs the normal path.
  script.macOS26OrNewer = input.ConsumeIntegralInRange(0, 7) != 7;
  script.available = input.ConsumeIntegralInRange(0, 7) != 7;
  constexpr SpeechScript::LocaleAnswer answers[] = {SpeechScript::LocaleAnswer::same,
                                                    SpeechScript::LocaleAnswer::different,
                                                    SpeechScript::LocaleAnswer::none};
  script.localeAnswer = answers[input.ConsumeIntegralInRange(0, 2)];
  // Integers come off the end of the data and strings off its front, where the arguments also lie.
  // This takes up to 16 bytes ahead of them; a backslash followed by a different character ends it
  // sooner.
  script.differentIdentifier = input.ConsumeRandomLengthString(16);
  script.statuses.clear();
  int statuses = input.ConsumeIntegralInRange(1, 3);
  for (int i = 0; i < statuses; ++i) {
    int value = input.ConsumeIntegralInRange(0, 6);  // installed, or any of -1 to 4
    // A draw of 1 becomes -1 and 6 becomes 4; the cast passes the number on whether or not the
    // enumeration names it.
    script.statuses.push_back(value == 0 ? AssetInventoryStatus::installed : static_cast<AssetInventoryStatus>(value - 2));
  }
  script.installationRequestPresent = input.ConsumeBool();
  script.installationRequestFailure = maybeFailure(input, "the request failed");
  script.downloadFailure = maybeFailure(input, "the download failed");
  // Negated so that a zero byte means the reservation succeeds.
  script.reserveAnswer = !input.ConsumeBool();
  script.reserveFailure = maybeFailure(input, "reserving failed");
  // The quotes need escaping in JSON, so this message exercises the writer when it is reported.
  script.openFailure = maybeFailure(input, "The file \"/x\" could not be opened.");
  int items = input.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < items; ++i) {
    // A failure does not end the script: further results or failures may follow it in the stream.
    if (input.ConsumeIntegralInRange(0, 15) == 15) script.stream.push_back(StreamItem::failing("the stream failed"));
    else script.stream.push_back(StreamItem::of(anyResult(input)));
  }
  if (input.ConsumeIntegralInRange(0, 3) == 3) script.lastSampleTime = std::nullopt;
  else script.lastSampleTime = anyTime(input);
  script.analysisFailure = maybeFailure(input, "the analysis failed");
  script.finalizeFailure = maybeFailure(input, "finalizing failed");
  script.cancelledStreamFails = input.ConsumeBool();
  return script;
}

// Comparing bytes is enough because each entry starts with an ASCII or lead byte, so it cannot
// match the tail of another character in valid UTF-8. Empty text passes, which is why the caller
// tests for that separately.
bool isTrimmedAtEnds(std::string_view text) {
  // The ASCII members of the white-space-and-newline set, and the common others.
  for (std::string_view space : {" ", "\t", "\n", "\v", "\f", "\r", "\xC2\x85", "\xC2\xA0", "\xE2\x80\x80",
                                 "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE3\x80\x80"}) {
    if (text.starts_with(space) || text.ends_with(space)) return false;
  }
  return true;
}

void checkTranscription(simdjson::dom::object object) {
  simdjson::dom::array segments;
  std::string_view text;
  check(object["segments"].get(segments) == simdjson::SUCCESS, "no segments array");
  check(object["text"].get(text) == simdjson::SUCCESS, "no text");
  std::string joined;
  std::int64_t lastStart = 0, lastEnd = 0;
  bool first = true;
  for (auto element : segments) {
    simdjson::dom::object segment;
    check(element.get(segment) == simdjson::SUCCESS, "a segment is not an object");
    std::int64_t start = 0, end = 0;
    std::string_view segmentText;
    simdjson::dom::array tokens;
    // Reading the times as 64-bit integers also refuses fractions and strings.
    check(segment["startMs"].get(start) == simdjson::SUCCESS && segment["endMs"].get(end) == simdjson::SUCCESS &&
              segment["text"].get(segmentText) == simdjson::SUCCESS &&
              segment["tokens"].get(tokens) == simdjson::SUCCESS,
          "a segment lacks a member");
    check(0 <= start && start <= end, "a segment outside 0 <= start <= end");
    check(!segmentText.empty() && isTrimmedAtEnds(segmentText), "a segment text empty or untrimmed");
    // After a segment of 100 to 200, one of 100 to 250 or an exact repeat of the times passes,
    // while 100 to 150 fails.
    check(first || lastStart < start || (lastStart == start && lastEnd <= end), "segments out of order");
    first = false;
    lastStart = start;
    lastEnd = end;
    // An empty `joined` can only mean the first segment, since empty segment texts were refused
    // above. With no segments the document's text must be empty.
    if (!joined.empty()) joined += ' ';
    joined += segmentText;
    for (auto tokenElement : tokens) {
      simdjson::dom::object token;
      std::int64_t tokenStart = 0, tokenEnd = 0;
      std::string_view tokenText;
      check(tokenElement.get(token) == simdjson::SUCCESS && token["startMs"].get(tokenStart) == simdjson::SUCCESS &&
                token["endMs"].get(tokenEnd) == simdjson::SUCCESS && token["text"].get(tokenText) == simdjson::SUCCESS,
            "a token lacks a member");
      // Tokens are held only to their segment's bounds; their order and any overlap among them are
      // not checked.
      check(start <= tokenStart && tokenStart <= tokenEnd && tokenEnd <= end, "a token outside its segment");
      check(!tokenText.empty(), "an empty token text");
    }
  }
  check(text == joined, "the text is not the segments' texts joined by single spaces");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  ScriptedSpeechService service(anyScript(input));
  std::vector<std::string> arguments;
  // Must come after the script, which has by now taken its share from both ends.
  std::string rest = input.ConsumeRemainingBytesAsString();
  if (!rest.empty()) {
    std::size_t begin = 0;
    while (true) {
      std::size_t end = rest.find('\0', begin);
      // "a", NUL, "b" gives two arguments, and a trailing NUL adds an empty last one. No bytes at
      // all give an empty list, not one empty argument.
      arguments.push_back(rest.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
      if (end == std::string::npos) break;
      begin = end + 1;
    }
  }

  RunOutcome outcome = runVelloran(arguments, service);
  // Kept between runs to reuse its buffers; elements and string views read from it hold only until
  // the next parse.
  static simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (outcome.exitStatus == 0) {
    document = outcome.standardOutput;
    check(outcome.standardError.empty(), "a success wrote to standard error");
  } else {
    document = outcome.standardError;
    check(outcome.exitStatus == 1, "an exit status other than 0 and 1");
    check(outcome.standardOutput.empty(), "a failure wrote to standard output");
  }
  // The first line feed must also be the last byte: a three-byte document has it at index 2. Line
  // feeds inside texts are escaped, so they do not count. The emptiness test comes first because
  // back() needs a character.
  check(!document.empty() && document.back() == '\n' && document.find('\n') == document.size() - 1,
        "not exactly one document ending in its one line feed");
  checkCompactForm(document.substr(0, document.size() - 1));
  check(parser.parse(document.data(), document.size()).get(root) == simdjson::SUCCESS, "the document is not JSON");
  simdjson::dom::object object;
  check(root.get(object) == simdjson::SUCCESS, "the document is not an object");
  if (outcome.exitStatus == 1) {
    std::string_view message;
    // A size of 1 keeps anything else from accompanying the error.
    check(object.size() == 1 && object["error"].get(message) == simdjson::SUCCESS, "not an error document");
  } else if (!arguments.empty() && arguments[0] == "transcribe") {
    checkTranscription(object);
  } else {
    // Any success whose first argument is not "transcribe" is held to be a status report.
    std::string_view assetStatus;
    check(object["assetStatus"].get(assetStatus) == simdjson::SUCCESS, "a status report without assetStatus");
  }
  return 0;
}
