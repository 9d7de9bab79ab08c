// Reads any audio FFmpeg can demux and decode (every container and codec of its build,
// including the audio track of a video file) as a stream of 16 kHz mono signed 16-bit
// samples, the form the speech engine decodes. Memory stays bounded: one decoded frame
// at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velloran::engines {

inline constexpr int kEngineSampleRate = 16000;

class AudioReader {
 public:
  // Opens `path` and its best audio track. Throws SpeechServiceError naming the path
  // and the reason when the file is missing, a folder, unreadable, not a media file,
  // has no audio track, or its codec cannot be decoded.
  explicit AudioReader(const std::string& path);
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  // Appends the next converted samples to `out`. Returns false, appending nothing, once
  // the file is exhausted (the resampler flushed). Throws SpeechServiceError when the
  // file cannot be read further.
  bool read(std::vector<std::int16_t>& out);

  // Samples decoded so far, counted at the file's own rate (before resampling), and
  // that rate. After the last read, sourceSamples() / sourceRate() seconds is the
  // time of the file's last sample.
  std::int64_t sourceSamples() const;
  int sourceRate() const;

  const std::string& path() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velloran::engines
