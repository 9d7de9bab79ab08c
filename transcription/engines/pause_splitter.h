// Cuts a stream of 16 kHz mono samples into chunks at pauses in the speech, so that the
// chunks can be decoded independently. A fast energy detector over 10 ms frames: a pause
// is at least 0.3 s of frames near the noise floor; a chunk is cut 0.15 s into its pause,
// and one with no pause is cut at its quietest frame once it reaches 30 s. Chunks without
// speech (silence, a short click) are dropped. The cuts depend on the samples alone, so the
// same file always gives the same chunks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace velloran::engines {

struct AudioChunk {
  std::int64_t firstSample = 0;  // offset of samples[0] in the stream, at 16 kHz
  std::vector<std::int16_t> samples;
};

class PauseSplitter {
 public:
  static constexpr int kFrameSamples = 160;          // 10 ms
  static constexpr int kPauseFrames = 30;            // 0.3 s
  static constexpr int kMaxChunkFrames = 3000;       // 30 s
  static constexpr int kCutSearchFrames = 1000;      // a capped chunk is cut in its last 10 s
  static constexpr int kMinSpeechFrames = 10;        // 0.1 s of speech makes a chunk worth decoding

  // `emit` receives every finished chunk, in stream order.
  explicit PauseSplitter(std::function<void(AudioChunk&&)> emit);

  // Takes the next samples of the stream.
  void push(const std::int16_t* samples, std::size_t count);

  // Ends the stream: emits what remains, if it holds speech.
  void finish();

 private:
  void takeFrame(const std::int16_t* frame, int count);
  void cutAt(std::size_t frameIndex);
  void dropLeadingSilence();

  std::function<void(AudioChunk&&)> emit_;
  std::vector<std::int16_t> pending_;  // a partial frame
  AudioChunk chunk_;
  struct Frame {
    float level;  // dBFS
    bool speech;
  };
  std::vector<Frame> frames_;  // one per frame of chunk_
  int speechFrames_ = 0;
  int silentRun_ = 0;
  float noiseFloor_ = -60.0f;  // dBFS; the noise floor before any frame lowered it
};

}  // namespace velloran::engines
