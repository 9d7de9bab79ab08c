// What Velloran accepts from its decoder helper: well-formed messages back exactly as
// sent, and nothing from a message that is cut, padded, mislabelled, or whose counts,
// lengths or times do not fit.
#include "transcription/engines/protocol/decoder_protocol.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velloran::testing {
namespace {

using namespace velloran::engines;

// The words sit at the edges of what is accepted: the first two touch at 50 ms, a gap follows the
// second, one word keeps its default odds and another carries the least value allowed.
const std::vector<EngineWord> kWords = {
    {"<s>", 0, 50}, {"seven", 50, 570, {-1200, -2500, -3100}}, {"clubs(2)", 690, 1270, {-300, kLeastOdds, -1}}};
constexpr std::int64_t kChunkMs = 1540;

// Compares every field that travels in the message, the odds included, so a field lost on the way
// is not missed.
bool sameWords(const std::vector<EngineWord>& a, const std::vector<EngineWord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].text != b[i].text || a[i].startMs != b[i].startMs || a[i].endMs != b[i].endMs || !(a[i].odds == b[i].odds)) {
      return false;
    }
  }
  return true;
}

TEST(DecoderProtocol, WordsComeBackAsSentAndNothingFromACutMessage) {
  const std::vector<std::uint8_t> message = wordsMessage(kWords);
  const auto parsed = parseWordsMessage(message, kChunkMs);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(sameWords(*parsed, kWords));
  // An empty list in a filled optional differs from a refusal, which is an empty optional. Even a
  // chunk of 0 ms may give it.
  EXPECT_TRUE(parseWordsMessage(wordsMessage({}), 0)) << "no words is an answer";
  // Each shorter prefix is tried, including those that end exactly between two words: the count in
  // the header still says three, so they must be refused too.
  for (std::size_t size = 0; size < message.size(); ++size) {
    EXPECT_FALSE(parseWordsMessage(std::span(message).first(size), kChunkMs)) << "cut to " << size;
  }
  std::vector<std::uint8_t> longer = message;
  longer.push_back(0);
  EXPECT_FALSE(parseWordsMessage(longer, kChunkMs)) << "a byte left over";
}

// A message with one field of the first word changed: `offset` bytes after the count.
std::vector<std::uint8_t> withField(std::size_t offset, const void* value, std::size_t size) {
  std::vector<std::uint8_t> message = wordsMessage(kWords);
  // The header takes 12 bytes, with the magic at 0, the kind at 4 and the count at 8. In a word
  // the start is at 0, the end at 8, the three odds at 16, 20 and 24, the text length at 28 and
  // the text at 32. Words are packed without padding, so fields may be unaligned and are copied by
  // bytes.
  std::memcpy(message.data() + 12 + offset, value, size);
  return message;
}

TEST(DecoderProtocol, RefusesWordsThatDoNotFitTheirChunk) {
  // `late` is one millisecond beyond the slack allowed after the chunk's end, so it tests the
  // limit itself.
  const std::int64_t negative = -10, late = kChunkMs + kWordEndSlackMs + 1, afterItsEnd = 60,
                     intoTheNext = 600;
  const std::uint32_t longText = 2000, pastTheEnd = 1000000, manyWords = 1000000;
  // Odds are logarithms of probabilities, so 0 is certainty and 1 is already impossible; the other
  // value is one below the least allowed.
  const std::int32_t aboveCertain = 1, belowTheLeast = kLeastOdds - 1;
  std::vector<std::uint8_t> count = wordsMessage(kWords);
  // The count claims a million words while the bytes of three follow, so a reader must not reserve
  // or loop by the count before checking it against the size.
  std::memcpy(count.data() + 8, &manyWords, sizeof manyWords);
  std::vector<std::uint8_t> magic = wordsMessage(kWords);
  magic[0] ^= 1;
  std::vector<std::uint8_t> kind = wordsMessage(kWords);
  kind[4] = 1;  // a chunk's
  const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
      {"start before the chunk", withField(0, &negative, 8)},
      {"end after the chunk", withField(8, &late, 8)},
      {"start after its end", withField(0, &afterItsEnd, 8)},  // the first word ends at 50
      {"overlapping the word after", withField(8, &intoTheNext, 8)},  // the second word starts at 50
      {"a sentence's end likelier than certain", withField(16, &aboveCertain, 4)},
      {"an opening less likely than the least sent", withField(20, &belowTheLeast, 4)},
      {"going on likelier than certain", withField(24, &aboveCertain, 4)},
      {"text longer than a word may be", withField(28, &longText, 4)},
      {"text past the message", withField(28, &pastTheEnd, 4)},
      {"more words than bytes", count},
      {"another magic", magic},
      {"another kind", kind},
  };
  for (const auto& [name, message] : cases) EXPECT_FALSE(parseWordsMessage(message, kChunkMs)) << name;
  // Offset 80 is the end of the third word: the first takes 32 + 3 bytes and the second 32 + 5, so
  // the third begins at 72 and its end lies 8 further on.
  EXPECT_TRUE(parseWordsMessage(withField(80, &kChunkMs, 8), kChunkMs)) << "the last word may end with its chunk";
  // Empty text and text with white space are refused although lengths and times fit.
  for (const char* text : {"", "two words", "tab\t", "line\n"}) {
    EXPECT_FALSE(parseWordsMessage(wordsMessage({{text, 0, 10}}), kChunkMs)) << "'" << text << "' is no word";
  }
  EXPECT_TRUE(parseWordsMessage(wordsMessage({{"caf\xc3\xa9", 0, 10}}), kChunkMs)) << "UTF-8 is";
}

TEST(DecoderProtocol, ChunksAndReportsComeBackAsSent) {
  const std::vector<std::int16_t> before = {7, -7, 300};
  const std::vector<std::int16_t> samples = {0, -1, 32767, -32768, 12};
  // Joins the prefix and the raw samples as they lie in memory, two bytes each. The count is a
  // separate argument, so a message can claim more audio before than it carries.
  const auto message = [](std::uint64_t beforeCount, const std::vector<std::int16_t>& audio) {
    std::vector<std::uint8_t> chunk = chunkPrefix(beforeCount);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(audio.data());
    chunk.insert(chunk.end(), bytes, bytes + audio.size() * 2);
    return chunk;
  };
  std::vector<std::int16_t> both = before;
  both.insert(both.end(), samples.begin(), samples.end());
  std::vector<std::uint8_t> chunk = message(before.size(), both);
  // The count in the prefix divides the eight samples: the first three are the audio before, the
  // other five the chunk's own.
  const auto parsed = parseChunkMessage(chunk);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->before, before);
  EXPECT_EQ(parsed->samples, samples);
  const auto alone = parseChunkMessage(message(0, samples));
  ASSERT_TRUE(alone) << "a chunk with no audio before it";
  EXPECT_TRUE(alone->before.empty());
  EXPECT_EQ(alone->samples, samples);
  chunk.pop_back();
  EXPECT_FALSE(parseChunkMessage(chunk)) << "half a sample";
  // Claims nine samples before where eight are held in all.
  EXPECT_FALSE(parseChunkMessage(message(both.size() + 1, both))) << "more audio before than the message holds";
  // This message agrees with itself, holding as many samples as it claims, so it is the limit on
  // audio before that refuses it.
  const std::vector<std::int16_t> tooLong(kMaxBeforeSamples + 1);
  EXPECT_FALSE(parseChunkMessage(message(tooLong.size(), tooLong))) << "more audio before than a chunk may carry";

  const LoaderStatus ended{LoaderStatus::Kind::workerEnded, 3, false, 11};
  const auto status = parseStatusMessage(statusMessage(ended));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->kind, ended.kind);
  EXPECT_EQ(status->worker, 3u);
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->value, 11);
  std::vector<std::uint8_t> unknown = statusMessage(ended);
  // Byte 8, the first after magic and kind, holds the kind of report; 9 is none that the parser
  // knows.
  unknown[8] = 9;
  EXPECT_FALSE(parseStatusMessage(unknown)) << "an unknown report";
  EXPECT_FALSE(parseStatusMessage(wordsMessage({}))) << "words are no report";
}

}  // namespace
}  // namespace velloran::testing
