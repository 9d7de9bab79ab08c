/*
 * Groups incoming samples into 160-sample frames, marks each as speech or not against a moving
 * noise floor, and hands finished chunks to emit_. push and finish feed takeFrame, which adds the
 * samples to chunk_ and one entry to frames_, then decides whether to call cutAt or
 * dropLeadingSilence. Those two shorten chunk_ and frames_ together and set the speech and silence
 * counters to match what remains. finish has to follow the last push, or the samples still held
 * are never emitted.
 */
#include "transcription/engines/pause_splitter.h"

#include <algorithm>
#include <cmath>

namespace velloran::engines {
namespace {

constexpr float kSilenceLevel = -100.0f;    // dBFS of digital silence
constexpr float kQuietLevel = -50.0f;       // frames quieter than this are never speech
constexpr float kSpeechAboveFloor = 12.0f;  // dB over the noise floor that counts as speech
constexpr float kHighestFloor = -35.0f;     // so that long loud speech never becomes the floor
// At 100 frames a second this is 0.5 dB per second, so the floor takes 20 s to climb 10 dB.
constexpr float kFloorRisePerFrame = 0.005f;

float frameLevel(const std::int16_t* samples, int count) {
  double energy = 0.0;
  for (int i = 0; i < count; ++i) energy += static_cast<double>(samples[i]) * samples[i];
  energy /= count > 0 ? count : 1;
  // log10 of zero is minus infinity. The max below lifts near silence, such as a single 1 among
  // 160 samples (about -112 dB), to the same level.
  if (energy <= 0.0) return kSilenceLevel;
  return std::max(kSilenceLevel, static_cast<float>(10.0 * std::log10(energy / (32768.0 * 32768.0))));
}

}  // namespace

PauseSplitter::PauseSplitter(std::function<void(AudioChunk&&)> emit) : emit_(std::move(emit)) {}

void PauseSplitter::push(const std::int16_t* samples, std::size_t count) {
  std::size_t used = 0;
  if (!pending_.empty()) {
    const std::size_t need = std::min(count, static_cast<std::size_t>(kFrameSamples) - pending_.size());
    pending_.insert(pending_.end(), samples, samples + need);
    used = need;
    if (pending_.size() < static_cast<std::size_t>(kFrameSamples)) return;
    takeFrame(pending_.data(), kFrameSamples);
    pending_.clear();
  }
  while (count - used >= static_cast<std::size_t>(kFrameSamples)) {
    takeFrame(samples + used, kFrameSamples);
    used += kFrameSamples;
  }
  pending_.assign(samples + used, samples + count);
}

void PauseSplitter::finish() {
  if (!pending_.empty()) {
    takeFrame(pending_.data(), static_cast<int>(pending_.size()));
    pending_.clear();
  }
  cutAt(frames_.size());
}

void PauseSplitter::takeFrame(const std::int16_t* frame, int count) {
  const float level = frameLevel(frame, count);
  // The floor follows the quietest frames at once and rises slowly after them.
  noiseFloor_ = std::min({level, noiseFloor_ + kFloorRisePerFrame, kHighestFloor});
  // With the floor at -70 a frame has to pass -50, the higher of the two limits; with the floor at
  // -40 it has to pass -28.
  const bool speech = level > kQuietLevel && level > noiseFloor_ + kSpeechAboveFloor;

  chunk_.samples.insert(chunk_.samples.end(), frame, frame + count);
  frames_.push_back({level, speech});
  if (speech) {
    ++speechFrames_;
    silentRun_ = 0;
  } else {
    ++silentRun_;
  }

  if (silentRun_ >= kPauseFrames) {
    if (speechFrames_ >= kMinSpeechFrames) {
      // Of 50 speech frames and 30 silent ones, 65 are cut off here and the last 15 silent ones
      // open the next chunk.
      cutAt(frames_.size() - static_cast<std::size_t>(kPauseFrames / 2));
    } else {
      dropLeadingSilence();
    }
  } else if (frames_.size() >= static_cast<std::size_t>(kMaxChunkFrames)) {
    const auto searchFrom = frames_.end() - kCutSearchFrames;
    const auto quietest = std::min_element(searchFrom, frames_.end(),
                                           [](const Frame& a, const Frame& b) { return a.level < b.level; });
    // The quietest frame stays with the emitted chunk: index 2400 of 3000 cuts at 2401 and carries
    // 599 frames over.
    cutAt(static_cast<std::size_t>(quietest - frames_.begin()) + 1);
  }
}

// Emits frames [0, frameIndex) of the chunk, when they hold enough speech, and keeps the
// rest as the start of the next chunk.
void PauseSplitter::cutAt(std::size_t frameIndex) {
  // The stream's last frame may be short, so the product can exceed the samples held.
  const std::size_t sampleIndex = std::min(chunk_.samples.size(), frameIndex * kFrameSamples);
  AudioChunk rest;
  rest.firstSample = chunk_.firstSample + static_cast<std::int64_t>(sampleIndex);
  rest.samples.assign(chunk_.samples.begin() + static_cast<std::ptrdiff_t>(sampleIndex), chunk_.samples.end());
  chunk_.samples.resize(sampleIndex);
  std::vector<Frame> restFrames(frames_.begin() + static_cast<std::ptrdiff_t>(frameIndex), frames_.end());
  frames_.resize(frameIndex);

  const auto spoken = std::count_if(frames_.begin(), frames_.end(), [](const Frame& f) { return f.speech; });
  // emit_ must not call back into the splitter: chunk_ has been moved from and is set again only
  // below.
  if (spoken >= kMinSpeechFrames && !chunk_.samples.empty()) emit_(std::move(chunk_));

  chunk_ = std::move(rest);
  frames_ = std::move(restFrames);
  speechFrames_ = 0;
  silentRun_ = 0;
  for (const Frame& f : frames_) {
    if (f.speech) {
      ++speechFrames_;
      silentRun_ = 0;
    } else {
      ++silentRun_;
    }
  }
}

// A chunk that has not started speaking keeps only its last half pause of silence.
void PauseSplitter::dropLeadingSilence() {
  const std::size_t keep = kPauseFrames / 2;
  if (frames_.size() <= keep) return;
  const std::size_t drop = frames_.size() - keep;
  const std::size_t dropSamples = std::min(chunk_.samples.size(), drop * kFrameSamples);
  chunk_.samples.erase(chunk_.samples.begin(), chunk_.samples.begin() + static_cast<std::ptrdiff_t>(dropSamples));
  chunk_.firstSample += static_cast<std::int64_t>(dropSamples);
  frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(drop));
  speechFrames_ = 0;
  // The kept frames are all silent, since this runs only after at least 30 silent frames in a row.
  silentRun_ = static_cast<int>(frames_.size());
}

}  // namespace velloran::engines
