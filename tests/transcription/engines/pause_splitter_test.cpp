// Where the splitter cuts: at pauses, at 30 s in speech without one, never in silence.
#include "transcription/engines/pause_splitter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velloran::testing {
namespace {

using namespace velloran::engines;

constexpr int kRate = 16000;

// Sound (a tone with a little noise) and silence, in seconds.
struct Piece {
  double seconds;
  bool sound;
};

// The noise runs on from piece to piece while the tone starts again at phase 0 in each. Lengths
// are cut to whole samples: 0.05 s gives 800.
std::vector<std::int16_t> signal(const std::vector<Piece>& pieces) {
  std::vector<std::int16_t> samples;
  unsigned noise = 1;
  for (const Piece& piece : pieces) {
    const auto count = static_cast<std::size_t>(piece.seconds * kRate);
    for (std::size_t i = 0; i < count; ++i) {
      // A small generator on unsigned numbers, where overflow wraps by definition, so the signal
      // is the same on every run.
      noise = noise * 1103515245u + 12345u;
      // The remainder of 21 less 10 gives whole values from -10 to 10. With the tone's peak of
      // 8000 the sum stays well inside 16 bits.
      const double hiss = static_cast<double>((noise >> 16) % 21) - 10.0;  // about -70 dBFS
      const double tone = piece.sound ? 8000.0 * std::sin(2.0 * M_PI * 220.0 * static_cast<double>(i) / kRate) : 0.0;
      samples.push_back(static_cast<std::int16_t>(tone + hiss));
    }
  }
  return samples;
}

std::vector<AudioChunk> split(const std::vector<std::int16_t>& samples, std::size_t block) {
  std::vector<AudioChunk> chunks;
  PauseSplitter splitter([&](AudioChunk&& chunk) { chunks.push_back(std::move(chunk)); });
  for (std::size_t at = 0; at < samples.size(); at += block) {
    // The last block may be shorter: 75 s in blocks of 4096 makes 293 pushes, the last of 3968
    // samples.
    splitter.push(samples.data() + at, std::min(block, samples.size() - at));
  }
  // Speech that runs to the end of the input has no pause to close it, so its chunk comes only
  // from here.
  splitter.finish();
  return chunks;
}

double seconds(std::int64_t samples) { return static_cast<double>(samples) / kRate; }

TEST(PauseSplitter, CutsInsidePausesAndDropsSilence) {
  // On the clock: sound from 2.0 to 3.5, a pause to 4.0, sound to 6.0, a gap to 6.2, sound to 7.2,
  // then silence to 10.2. The bounds below are taken from these times.
  const auto samples = signal({{2.0, false}, {1.5, true}, {0.5, false}, {2.0, true}, {0.2, false}, {1.0, true}, {3.0, false}});
  // The cuts must not depend on how the audio is delivered, from single samples to blocks longer
  // than a pause.
  for (std::size_t block : {1u, 160u, 1000u, 65536u}) {
    const auto chunks = split(samples, block);
    ASSERT_EQ(chunks.size(), 2u) << "the 0.2 s gap is no pause; block " << block;
    // First: the 1.5 s of sound, from within the leading silence to within the pause.
    EXPECT_GE(seconds(chunks[0].firstSample), 1.7);
    EXPECT_LE(seconds(chunks[0].firstSample), 2.0);
    const double end0 = seconds(chunks[0].firstSample + static_cast<std::int64_t>(chunks[0].samples.size()));
    EXPECT_GT(end0, 3.5);
    EXPECT_LT(end0, 4.0);
    // Second: both later sounds with the short gap, starting within the pause.
    EXPECT_GE(seconds(chunks[1].firstSample), end0);
    EXPECT_LT(seconds(chunks[1].firstSample), 4.0);
    const double end1 = seconds(chunks[1].firstSample + static_cast<std::int64_t>(chunks[1].samples.size()));
    EXPECT_GT(end1, 7.2);
    EXPECT_LT(end1, 7.6);
    // Chunks start on a frame border even when the blocks pushed do not end on one.
    for (const AudioChunk& chunk : chunks) EXPECT_EQ(chunk.firstSample % PauseSplitter::kFrameSamples, 0);
  }
}

TEST(PauseSplitter, CapsSpeechWithoutPausesAtThirtySeconds) {
  const auto chunks = split(signal({{75.0, true}}), 4096);
  // Chunks of at most 30 s need at least three to hold 75 s.
  ASSERT_EQ(chunks.size(), 3u);
  std::int64_t next = 0;
  for (const AudioChunk& chunk : chunks) {
    EXPECT_EQ(chunk.firstSample, next) << "no sample lost or repeated";
    EXPECT_LE(chunk.samples.size(), 30u * kRate);
    next += static_cast<std::int64_t>(chunk.samples.size());
  }
  // Together with the contiguity check in the loop, this shows that the chunks cover all 1,200,000
  // samples.
  EXPECT_EQ(next, 75 * kRate);
}

TEST(PauseSplitter, SilenceAndClicksGiveNoChunk) {
  EXPECT_TRUE(split(signal({{10.0, false}}), 1000).empty());
  EXPECT_TRUE(split(std::vector<std::int16_t>(5 * kRate, 0), 1000).empty());
  // A sound of 0.05 s is too short to count as speech. The inputs around it are faint hiss, pure
  // zeros and no samples at all, where `finish` is called without any push.
  EXPECT_TRUE(split(signal({{3.0, false}, {0.05, true}, {3.0, false}}), 1000).empty());
  EXPECT_TRUE(split({}, 1000).empty());
}

}  // namespace
}  // namespace velloran::testing
