// The decoder pool's workers: as many as the chunks need and no more, and a decoder that
// cannot load fails the pool instead of the process.
#include "transcription/engines/decoder_pool.h"

#include <gtest/gtest.h>

#include <mutex>

#include "tests/transcription/engines/test_audio.h"
#include "transcription/engines/audio_reader.h"
#include "transcription/speech_service.h"

namespace velloran::testing {
namespace {

using namespace velloran::engines;

AudioChunk chunkOf(const std::string& path, std::int64_t firstSample) {
  AudioReader reader(path);
  AudioChunk chunk{firstSample, {}};
  while (reader.read(chunk.samples)) {
  }
  return chunk;
}

LanguageModel english() { return *ModelCatalog::onThisSystem().find("en-US"); }

TEST(DecoderPool, StartsNoMoreWorkersThanChunksAndKeepsTheChunksPlace) {
  std::mutex mutex;
  std::vector<SpeechTranscriberResult> results;
  DecoderPool pool(
      english(), 8,
      [&](SpeechTranscriberResult&& r) {
        std::lock_guard lock(mutex);
        results.push_back(std::move(r));
      },
      [](std::exception_ptr) { FAIL() << "no failure expected"; });
  pool.submit(chunkOf(kCards, 0));
  pool.submit(chunkOf(kCards, 16000 * 60));  // the same words, a minute later
  pool.finish();
  EXPECT_LE(pool.workerCount(), 2u);
  EXPECT_GE(pool.workerCap(), 1u);
  ASSERT_EQ(results.size(), 2u);
  if (results[0].range.start.value > results[1].range.start.value) std::swap(results[0], results[1]);
  EXPECT_EQ(results[0].text.characters, results[1].text.characters);
  EXPECT_EQ(results[1].range.start.value - results[0].range.start.value, 60000) << "times in ms, offset by the chunk";
  EXPECT_EQ(results[0].text.characters, "seven of clubs");
}

TEST(DecoderPool, ADecoderThatCannotLoadFailsThePool) {
  LanguageModel missing{"en-US", "/nonexistent/acoustic-model", "/nonexistent/language-model.lm.bin",
                        "/nonexistent/pronunciation.dict", "nothing"};
  std::mutex mutex;
  std::exception_ptr failure;
  DecoderPool pool(
      missing, 2, [](SpeechTranscriberResult&&) { FAIL() << "no result expected"; },
      [&](std::exception_ptr error) {
        std::lock_guard lock(mutex);
        failure = error;
      });
  pool.submit(chunkOf(kCards, 0));
  pool.finish();
  ASSERT_TRUE(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const SpeechServiceError& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/acoustic-model"), std::string::npos) << error.what();
  }
  EXPECT_THROW(pool.submit(chunkOf(kCards, 0)), SpeechServiceError);
}

}  // namespace
}  // namespace velloran::testing
