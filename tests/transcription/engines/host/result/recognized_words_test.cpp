// From the engine's segmentation to a final result: markers dropped, pronunciation
// variants stripped, one timed run per word.
#include "transcription/engines/host/result/recognized_words.h"

#include <gtest/gtest.h>

namespace velloran::testing {
namespace {

using namespace velloran::engines;

// Checks how engine segments become the text of a result. Single tokens are tried first, where a
// marker turns into an empty string; whole utterances follow, where such tokens leave neither text
// nor a run, and an utterance made of nothing else gives no result.
TEST(SpokenWord, KeepsWordsAndDropsTheEnginesMarkers) {
  // A suffix is stripped only when it is digits in parentheses after a word, so "(2)", "a(b)" and
  // "x()" stay whole.
  const std::pair<const char*, const char*> cases[] = {
      {"hello", "hello"}, {"read(2)", "read"},   {"live(12)", "live"}, {"<s>", ""},
      {"</s>", ""},       {"<sil>", ""},         {"[NOISE]", ""},      {"[SPEECH]", ""},
      {"++GARBAGE++", ""}, {"++UH++", ""},       {"", ""},             {"o'clock", "o'clock"},
      {"(2)", "(2)"},     {"a(b)", "a(b)"},      {"dr.", "dr."},       {"x()", "x()"},
  };
  for (const auto& [engine, word] : cases) EXPECT_EQ(spokenWord(engine), word) << engine;
}

// Takes a duration, whereas the segments below carry an end time: "he" from 1100 to 1250 is
// range(1100, 150).
CMTimeRange range(std::int64_t startMs, std::int64_t durationMs) {
  return {CMTime{startMs, kResultTimescale, kCMTimeFlags_Valid, 0},
          CMTime{durationMs, kResultTimescale, kCMTimeFlags_Valid, 0}};
}

TEST(UtteranceResult, JoinsWordsWithOneTimedRunEach) {
  const auto result = utteranceResult({{"<s>", 1000, 1100},
                                       {"he", 1100, 1250},
                                       {"<sil>", 1250, 1400},
                                       {"was(2)", 1400, 1600},
                                       {"[NOISE]", 1600, 1700},
                                       {"here", 1700, 2000},
                                       {"</s>", 2000, 2100}});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->isFinal);
  EXPECT_EQ(result->text.characters, "he was here");
  // Each run after the first begins at the space before its word, so 2 to 6 covers " was" and the
  // runs leave no gap.
  const std::vector<AttributedRun> runs{{0, 2, range(1100, 150)}, {2, 6, range(1400, 200)}, {6, 11, range(1700, 300)}};
  EXPECT_EQ(result->text.runs, runs);
  // Runs from the first word's start to the last word's end, 2000 - 1100 = 900, leaving out the
  // outer markers but not the pauses between.
  EXPECT_EQ(result->range, range(1100, 900));
}

TEST(UtteranceResult, NoWordsGiveNoResult) {
  EXPECT_FALSE(utteranceResult({}));
  EXPECT_FALSE(utteranceResult({{"<s>", 0, 10}, {"<sil>", 10, 500}, {"[NOISE]", 500, 600}, {"</s>", 600, 700}}));
}

}  // namespace
}  // namespace velloran::testing
