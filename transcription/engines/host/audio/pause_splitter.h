// Cuts a stream of 16 kHz mono samples into chunks at pauses in the speech, so that the
// chunks can be decoded independently.
//
// Each 10 ms frame is judged by its energy in the speech band (a high-pass filter removes
// DC offset and mains hum first) against the recording's own noise floor, so the same
// speech is found at any recording level: a frame 12 dB above the floor is speech, one
// within 6 dB of it is quiet. The floor follows the quietest frames and is known from a
// look-ahead of 1 s from the start. Digital silence (frames that are a constant, or dither
// of one step) is quiet and never sets the floor.
//
// A pause is at least 0.3 s of quiet frames; a chunk is cut 0.15 s into its pause, and one
// with no pause is cut at its quietest frame once it reaches kMaxChunkFrames. Only chunks
// without speech (digital silence, steady noise, a short click) are dropped; everything
// else goes to the engine, which decides. The cuts depend on the samples alone, so the
// same file always gives the same chunks.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "transcription/engines/host/audio/high_pass.h"

namespace velloran::engines {

struct AudioChunk {
  std::int64_t firstSample = 0;  // offset of samples[0] in the stream, at 16 kHz
  std::vector<std::int16_t> samples;
  std::uint64_t sequence = 0;    // its place among the stream's chunks (0, 1, 2, ...), set by whoever numbers them
  // The speech before this chunk: the samples of the chunks emitted before it, joined, the
  // last PauseSplitter::kBeforeFrames of them, oldest first (the silence the splitter
  // dropped left out). The decoder starts its noise estimate and cepstral mean from it, as
  // a decoding of the whole stream would, and decodes none of it. Empty for the first chunk.
  std::vector<std::int16_t> before;
};

class PauseSplitter {
 public:
  static constexpr int kFrameSamples = 160;          // 10 ms
  static constexpr int kPauseFrames = 30;            // 0.3 s
  // The longest chunk: 10 s, so that the chunks of a long speech spread evenly over the
  // workers; a capped chunk is cut at the quietest frame of its last 5 s (between words,
  // where the speech is least).
  static constexpr int kMaxChunkFrames = 1000;
  static constexpr int kCutSearchFrames = 500;
  static constexpr int kMinSpeechFrames = 10;        // 0.1 s of speech makes a chunk worth decoding
  static constexpr int kLookAheadFrames = 100;       // a frame is judged once the next 1 s is known
  // How much of the speech before a chunk goes with it (AudioChunk::before): 10 s.
  static constexpr int kBeforeFrames = 1000;

  // `emit` receives every finished chunk, in stream order.
  explicit PauseSplitter(std::function<void(AudioChunk&&)> emit);

  // Takes the next samples of the stream.
  void push(const std::int16_t* samples, std::size_t count);

  // Ends the stream: emits what remains, if it holds speech.
  void finish();

  static constexpr float kSilenceLevel = -100.0f;  // dBFS of no energy at all

 private:
  struct Heard {  // a frame not yet judged
    float level;  // speech-band dBFS
    bool silent;  // digital silence
  };
  struct Frame {
    float level;
    bool speech;  // well above the floor
    bool quiet;   // near the floor, or digital silence: part of a pause
  };

  void takeFrame(const std::int16_t* frame, int count);
  void judgeOldest();
  void place(Frame frame);
  void count(const Frame& frame);
  void cutAt(std::size_t frameIndex);
  void dropLeadingSilence();
  void pass(std::vector<std::int16_t>::const_iterator from, std::vector<std::int16_t>::const_iterator to);

  std::function<void(AudioChunk&&)> emit_;
  std::vector<std::int16_t> pending_;  // a partial frame
  HighPass band_{200.0, 4};  // 24 dB an octave below 200 Hz: hum and DC offset gone

  // Frames heard but not judged (their samples are already at the end of chunk_), and
  // the minimum of their levels: indices into ahead_ counted from aheadFirst_, levels
  // increasing.
  std::deque<Heard> ahead_;
  std::int64_t aheadFirst_ = 0;
  std::deque<std::pair<std::int64_t, float>> aheadMinimum_;
  float floor_ = 0.0f;  // dBFS; the noise floor of the frames judged so far
  bool floorKnown_ = false;

  AudioChunk chunk_;
  std::vector<std::int16_t> past_;  // the last kBeforeFrames of the chunks emitted, oldest first
  std::vector<Frame> frames_;  // one per judged frame of chunk_
  int speechFrames_ = 0;
  int quietRun_ = 0;  // quiet frames at the end of frames_
};

}  // namespace velloran::engines
