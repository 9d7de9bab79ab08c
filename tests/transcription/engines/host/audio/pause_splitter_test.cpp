// Where the splitter cuts: at pauses, whatever the recording's level, noise, hum or DC
// offset; at the chunk cap in speech without one; never in silence or steady noise.
#include "transcription/engines/host/audio/pause_splitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace velloran::testing {
namespace {

using namespace velloran::engines;

constexpr int kRate = 16000;

// Syllables (a two-tone voice whose loudness swells and dips four times a second, by
// 26 dB) or nothing, in seconds.
struct Piece {
  double seconds;
  bool speech;
};

// How the speech was recorded.
struct Recording {
  std::string name;
  double gainDb = 0.0;        // the whole recording, then rounded and clipped to 16 bits
  double noiseBelowDb = 0.0;  // white noise this far below the speech's level (0: none)
  double humPeak = 0.0;       // 50 Hz hum, as a fraction of full scale
  double dcOffset = 0.0;      // as a fraction of full scale
};

double syllables(double t) {
  const double swell = std::sin(M_PI * 4.0 * t);
  const double voice = std::sin(2.0 * M_PI * 300.0 * t) + 0.5 * std::sin(2.0 * M_PI * 1200.0 * t);
  return 5300.0 * (0.05 + 0.95 * swell * swell) * voice;
}

std::vector<std::int16_t> record(const std::vector<Piece>& pieces, const Recording& how = {}) {
  std::vector<double> clean;
  double speechEnergy = 0.0;
  std::size_t speechSamples = 0;
  unsigned hiss = 1;
  for (const Piece& piece : pieces) {
    const auto count = static_cast<std::size_t>(piece.seconds * kRate);
    for (std::size_t i = 0; i < count; ++i) {
      hiss = hiss * 1103515245u + 12345u;
      const double room = static_cast<double>((hiss >> 16) % 21) - 10.0;  // about -70 dBFS
      const double voice = piece.speech ? syllables(static_cast<double>(i) / kRate) : 0.0;
      if (piece.speech) {
        speechEnergy += voice * voice;
        ++speechSamples;
      }
      clean.push_back(voice + room);
    }
  }
  const double speechRms = speechSamples ? std::sqrt(speechEnergy / static_cast<double>(speechSamples)) : 0.0;
  // Uniform noise of amplitude a has an RMS of a / sqrt(3).
  const double noise = how.noiseBelowDb > 0.0 ? speechRms * std::pow(10.0, -how.noiseBelowDb / 20.0) * std::sqrt(3.0) : 0.0;
  const double gain = std::pow(10.0, how.gainDb / 20.0);
  unsigned seed = 7;
  std::vector<std::int16_t> samples;
  samples.reserve(clean.size());
  for (std::size_t i = 0; i < clean.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / kRate;
    double v = clean[i] + noise * (2.0 * static_cast<double>(seed >> 8) / 16777216.0 - 1.0) +
               32767.0 * (how.humPeak * std::sin(2.0 * M_PI * 50.0 * t) + how.dcOffset);
    v = std::clamp(std::round(v * gain), -32768.0, 32767.0);
    samples.push_back(static_cast<std::int16_t>(v));
  }
  return samples;
}

std::vector<AudioChunk> split(const std::vector<std::int16_t>& samples, std::size_t block) {
  std::vector<AudioChunk> chunks;
  PauseSplitter splitter([&](AudioChunk&& chunk) { chunks.push_back(std::move(chunk)); });
  for (std::size_t at = 0; at < samples.size(); at += block) {
    splitter.push(samples.data() + at, std::min(block, samples.size() - at));
  }
  splitter.finish();
  return chunks;
}

double seconds(std::int64_t samples) { return static_cast<double>(samples) / kRate; }
double startOf(const AudioChunk& c) { return seconds(c.firstSample); }
double endOf(const AudioChunk& c) { return seconds(c.firstSample + static_cast<std::int64_t>(c.samples.size())); }

// Speech with a leading and a trailing silence, two pauses (0.6 s and 1.0 s) and one
// gap too short to be a pause (0.2 s): three utterances.
const std::vector<Piece> kUtterances = {{2.0, false}, {1.5, true},  {0.6, false}, {2.0, true}, {0.2, false},
                                        {1.0, true},  {1.0, false}, {3.0, true},  {2.0, false}};
// The utterances' spans, in seconds.
const std::vector<std::pair<double, double>> kUtteranceSpans = {{2.0, 3.5}, {4.1, 7.3}, {8.3, 11.3}};

TEST(PauseSplitter, CutsInThePausesAtAnyLevelAndUnderNoiseHumAndOffset) {
  const std::vector<Recording> recordings = {
      {"as recorded"},
      {"-20 dB", -20.0},
      {"-34 dB", -34.0},
      {"-46 dB", -46.0},
      {"+12 dB, clipped", 12.0},
      {"noise 10 dB below the speech", 0.0, 10.0},
      {"-40 dB, noise 10 dB below the speech", -40.0, 10.0},
      {"50 Hz hum at -26 dBFS", 0.0, 0.0, 0.05},
      {"DC offset 0.2", 0.0, 0.0, 0.0, 0.2},
      {"-34 dB, hum and offset", -34.0, 0.0, 0.05, 0.2},
  };
  for (const Recording& how : recordings) {
    const auto samples = record(kUtterances, how);
    const auto chunks = split(samples, 1000);
    ASSERT_EQ(chunks.size(), kUtteranceSpans.size()) << how.name;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      const auto [from, to] = kUtteranceSpans[i];
      // The whole utterance, from within the silence before it to within the pause after.
      EXPECT_LE(startOf(chunks[i]), from + 0.05) << how.name << ", utterance " << i;
      EXPECT_GE(startOf(chunks[i]), from - 0.35) << how.name << ", utterance " << i;
      EXPECT_GE(endOf(chunks[i]), to) << how.name << ", utterance " << i;
      EXPECT_LE(endOf(chunks[i]), to + 0.5) << how.name << ", utterance " << i;
      EXPECT_EQ(chunks[i].firstSample % PauseSplitter::kFrameSamples, 0);
    }
    // The same cuts however the samples arrive.
    for (std::size_t block : {1u, 160u, 65536u}) {
      const auto again = split(samples, block);
      ASSERT_EQ(again.size(), chunks.size()) << how.name << ", blocks of " << block;
      for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(again[i].firstSample, chunks[i].firstSample) << how.name << ", blocks of " << block;
        EXPECT_EQ(again[i].samples, chunks[i].samples) << how.name << ", blocks of " << block;
      }
    }
  }
}

TEST(PauseSplitter, CapsSpeechWithoutPausesAtTheLongestChunk) {
  for (double gainDb : {0.0, -46.0}) {
    const auto chunks = split(record({{75.0, true}}, {"", gainDb}), 4096);
    ASSERT_GE(chunks.size(), 3u) << gainDb << " dB";
    constexpr auto longest = static_cast<std::size_t>(PauseSplitter::kMaxChunkFrames) * PauseSplitter::kFrameSamples;
    constexpr auto searched = static_cast<std::size_t>(PauseSplitter::kCutSearchFrames) * PauseSplitter::kFrameSamples;
    std::int64_t next = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_EQ(chunks[i].firstSample, next) << "no sample lost or repeated";
      EXPECT_LE(chunks[i].samples.size(), longest);
      // Cut at a dip in its last stretch, not at the first dip.
      if (i + 1 < chunks.size()) {
        EXPECT_GT(chunks[i].samples.size(), longest - searched);
      }
      next += static_cast<std::int64_t>(chunks[i].samples.size());
    }
    EXPECT_EQ(next, 75 * kRate);
  }
}

TEST(PauseSplitter, SilenceSteadyNoiseAndClicksGiveNoChunk) {
  const std::size_t five = 5 * kRate;
  auto constant = [&](std::int16_t value) { return std::vector<std::int16_t>(five, value); };
  std::vector<std::int16_t> dither(five), hum(five), white(five);
  unsigned seed = 3;
  for (std::size_t i = 0; i < five; ++i) {
    seed = seed * 1664525u + 1013904223u;
    dither[i] = static_cast<std::int16_t>(static_cast<int>(seed >> 30) - 1);  // -1, 0, 1, 2: two steps
    dither[i] = std::min<std::int16_t>(dither[i], 1);
    white[i] = static_cast<std::int16_t>(static_cast<int>((seed >> 16) % 2001) - 1000);  // about -35 dBFS
    hum[i] = static_cast<std::int16_t>(std::lround(1638.0 * std::sin(2.0 * M_PI * 50.0 * static_cast<double>(i) / kRate)));
  }
  const std::vector<std::pair<std::string, std::vector<std::int16_t>>> cases = {
      {"nothing", {}},
      {"digital silence", constant(0)},
      {"a constant offset", constant(6553)},
      {"dither", dither},
      {"room hiss", record({{10.0, false}})},
      {"white noise", white},
      {"50 Hz hum", hum},
      {"a click in hiss", record({{3.0, false}, {0.05, true}, {3.0, false}})},
      {"a click in hiss at -46 dB", record({{3.0, false}, {0.05, true}, {3.0, false}}, {"", -46.0})},
  };
  for (const auto& [name, samples] : cases) EXPECT_TRUE(split(samples, 1000).empty()) << name;
}

// Each chunk carries the chunks before it, joined (not the silence between them), as much
// as the splitter keeps, whatever the blocks the samples arrive in.
TEST(PauseSplitter, EachChunkCarriesTheSpeechBeforeIt) {
  std::vector<Piece> pieces;
  for (int i = 0; i < 8; ++i) {
    pieces.push_back({6.0, true});
    pieces.push_back({i == 3 ? 40.0 : 1.0, false});  // one silence longer than what is kept
  }
  const auto samples = record(pieces);
  constexpr auto kept = static_cast<std::size_t>(PauseSplitter::kBeforeFrames) * PauseSplitter::kFrameSamples;
  for (std::size_t block : {1000u, 160u, 65536u}) {
    const auto chunks = split(samples, block);
    ASSERT_EQ(chunks.size(), 8u) << "blocks of " << block;
    std::vector<std::int16_t> spoken;
    for (const AudioChunk& chunk : chunks) {
      const std::size_t from = spoken.size() > kept ? spoken.size() - kept : 0;
      const std::vector<std::int16_t> expected(spoken.begin() + static_cast<std::ptrdiff_t>(from), spoken.end());
      EXPECT_EQ(chunk.before, expected) << "chunk at " << startOf(chunk) << " s, blocks of " << block;
      spoken.insert(spoken.end(), chunk.samples.begin(), chunk.samples.end());
    }
    EXPECT_GT(spoken.size(), kept) << "the speech kept is bounded";
  }
}

}  // namespace
}  // namespace velloran::testing
