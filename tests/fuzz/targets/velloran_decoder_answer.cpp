// What Velloran makes of any bytes its decoder helper sends back (a helper that a damaged
// model took over could send anything): a worker's words for a chunk, and the loader's
// reports, parsed without trusting a count, a length or a time; then the result made of
// the words.
//
// Input: two bytes of the chunk's length in ms (little-endian), then the message.
// Checks: a message that parses writes back to the same bytes (nothing was made up or
// skipped); every word lies inside its chunk (up to the slack after its end), its text
// within its bound and its odds log probabilities within theirs; the result of the words
// has a trimmed text that its runs cover without gap, each run inside the result's range.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "transcription/engines/protocol/decoder_protocol.h"
#include "transcription/engines/host/result/recognized_words.h"

namespace {

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "FINDING: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velloran::engines;
  if (size < 2) return 0;
  const std::int64_t chunkMs = data[0] | (data[1] << 8);
  const std::span<const std::uint8_t> bytes(data + 2, size - 2);
  const std::vector<std::uint8_t> original(bytes.begin(), bytes.end());
  if (const auto status = parseStatusMessage(bytes)) {
    check(statusMessage(*status) == original, "a report does not write back to its bytes");
  }
  const auto words = parseWordsMessage(bytes, chunkMs);
  if (!words) return 0;
  check(wordsMessage(*words) == original, "a words answer does not write back to its bytes");
  for (const EngineWord& word : *words) {
    check(word.startMs >= 0 && word.startMs <= word.endMs && word.endMs <= chunkMs + kWordEndSlackMs,
          "a word outside its chunk");
    check(word.text.size() <= kMaxWordBytes, "a word longer than its bound");
    for (const std::int32_t odds : {word.odds.endAfter, word.odds.startHere, word.odds.goOn}) {
      check(odds <= 0 && odds >= kLeastOdds, "odds that are no log probability");
    }
  }
  const auto result = utteranceResult(*words);
  if (!result) return 0;
  const std::string& text = result->text.characters;
  check(!text.empty() && text.front() != ' ' && text.back() != ' ', "a result text empty or with spaces at an end");
  std::size_t next = 0;
  for (const auto& run : result->text.runs) {
    check(run.begin == next && run.end > run.begin && run.end <= text.size(), "runs that do not cover the text");
    next = run.end;
    check(run.audioTimeRange.has_value(), "a word without its time");
    check(run.audioTimeRange->start.value >= result->range.start.value &&
              run.audioTimeRange->start.value + run.audioTimeRange->duration.value <=
                  result->range.start.value + result->range.duration.value,
          "a word outside its result's range");
  }
  check(next == text.size(), "runs that do not reach the end of the text");
  return 0;
}
