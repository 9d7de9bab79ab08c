// Reads any audio FFmpeg can demux and decode (every container and codec of its build,
// including the audio track of a video file) as a stream of 16 kHz mono signed 16-bit
// samples, the form the speech engine decodes. FFmpeg runs in the audio helper
// (audio_helper_main.cpp), never in Velloran: Velloran opens the file and hands the helper
// its descriptor. Memory stays bounded: one decoded frame at a time, in pieces.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transcription/engines/host/helper_processes.h"

namespace velloran::engines {

inline constexpr int kEngineSampleRate = 16000;

// The audio helper beside the running program (as the decoder helper is found).
std::string installedAudioProgram();

class AudioReader {
 public:
  // Opens `path` and its best audio track. Throws SpeechServiceError naming the path
  // and the reason when the file is missing, a folder, unreadable, not a media file,
  // has no audio track, its codec cannot be decoded, its sample rate is not one a
  // recording has, or the helper cannot be started. `program` is the audio helper
  // (installedAudioProgram() when empty); `stallBound`, how long the helper may use no
  // processor time while it is waited on.
  explicit AudioReader(const std::string& path, std::string program = {},
                       std::chrono::milliseconds stallBound = kStallBound);
  ~AudioReader();  // the helper is ended and reaped
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  // Appends the next converted samples to `out`. Returns false, appending nothing, once
  // the file is exhausted (the resampler flushed). Throws SpeechServiceError when the
  // file cannot be read further.
  bool read(std::vector<std::int16_t>& out);

  // Samples decoded, counted at the file's own rate (before resampling), once the file is
  // read through (0 before), and that rate. After the last read, sourceSamples() /
  // sourceRate() seconds is the time of the file's last sample.
  std::int64_t sourceSamples() const;
  int sourceRate() const;

  const std::string& path() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velloran::engines
