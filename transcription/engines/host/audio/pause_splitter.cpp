#include "transcription/engines/host/audio/pause_splitter.h"

#include <algorithm>
#include <cmath>

namespace velloran::engines {
namespace {

constexpr float kSpeechAboveFloor = 12.0f;   // dB over the noise floor that counts as speech
constexpr float kQuietAboveFloor = 6.0f;     // and under which a frame is quiet enough for a pause
constexpr float kFloorRisePerFrame = 0.005f;  // the floor rises 0.5 dB a second above its quietest frames
constexpr int kSilentSpan = 2;                // a frame within two sample steps is digital silence

bool digitalSilence(const std::int16_t* samples, int count) {
  if (count <= 0) return true;
  const auto [low, high] = std::minmax_element(samples, samples + count);
  return *high - *low <= kSilentSpan;
}

// The frame's level in dBFS after `band` (kSilenceLevel for none).
float bandLevel(HighPass& band, const std::int16_t* samples, int count) {
  double energy = 0.0;
  for (int i = 0; i < count; ++i) {
    const double y = band.step(samples[i]);
    energy += y * y;
  }
  band.settle();
  energy /= count > 0 ? count : 1;
  if (energy <= 0.0) return PauseSplitter::kSilenceLevel;
  return std::max(PauseSplitter::kSilenceLevel, static_cast<float>(10.0 * std::log10(energy / (32768.0 * 32768.0))));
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
  while (!ahead_.empty()) judgeOldest();
  cutAt(frames_.size());
}

void PauseSplitter::takeFrame(const std::int16_t* frame, int count) {
  const Heard heard{bandLevel(band_, frame, count), digitalSilence(frame, count)};
  chunk_.samples.insert(chunk_.samples.end(), frame, frame + count);
  const std::int64_t index = aheadFirst_ + static_cast<std::int64_t>(ahead_.size());
  ahead_.push_back(heard);
  if (!heard.silent) {
    while (!aheadMinimum_.empty() && aheadMinimum_.back().second >= heard.level) aheadMinimum_.pop_back();
    aheadMinimum_.emplace_back(index, heard.level);
  }
  if (ahead_.size() > static_cast<std::size_t>(kLookAheadFrames)) judgeOldest();
}

// Judges the oldest frame heard, against the floor of the frames before it and the
// quietest of the second that follows it.
void PauseSplitter::judgeOldest() {
  const Heard heard = ahead_.front();
  bool speech = false;
  bool quiet = true;
  if (!heard.silent) {
    // The quietest frame ahead (this one included) lowers the floor at once; above it,
    // the floor rises slowly.
    const float ahead = aheadMinimum_.front().second;
    floor_ = floorKnown_ ? std::min(floor_ + kFloorRisePerFrame, ahead) : ahead;
    floorKnown_ = true;
    speech = heard.level > floor_ + kSpeechAboveFloor;
    quiet = heard.level < floor_ + kQuietAboveFloor;
  }
  if (!aheadMinimum_.empty() && aheadMinimum_.front().first == aheadFirst_) aheadMinimum_.pop_front();
  ahead_.pop_front();
  ++aheadFirst_;
  place({heard.level, speech, quiet});
}

// Adds a judged frame to the chunk, and cuts or trims the chunk as it asks.
void PauseSplitter::place(Frame frame) {
  frames_.push_back(frame);
  count(frame);
  if (quietRun_ >= kPauseFrames) {
    if (speechFrames_ >= kMinSpeechFrames) {
      cutAt(frames_.size() - static_cast<std::size_t>(kPauseFrames / 2));
    } else {
      dropLeadingSilence();
    }
  } else if (frames_.size() >= static_cast<std::size_t>(kMaxChunkFrames)) {
    const auto searchFrom = frames_.end() - kCutSearchFrames;
    const auto quietest = std::min_element(searchFrom, frames_.end(),
                                           [](const Frame& a, const Frame& b) { return a.level < b.level; });
    cutAt(static_cast<std::size_t>(quietest - frames_.begin()) + 1);
  }
}

// Emits frames [0, frameIndex) of the chunk, when they hold enough speech, and keeps the
// rest as the start of the next chunk.
void PauseSplitter::cutAt(std::size_t frameIndex) {
  const std::size_t sampleIndex = std::min(chunk_.samples.size(), frameIndex * kFrameSamples);
  AudioChunk rest;
  rest.firstSample = chunk_.firstSample + static_cast<std::int64_t>(sampleIndex);
  rest.samples.assign(chunk_.samples.begin() + static_cast<std::ptrdiff_t>(sampleIndex), chunk_.samples.end());
  chunk_.samples.resize(sampleIndex);
  std::vector<Frame> restFrames(frames_.begin() + static_cast<std::ptrdiff_t>(frameIndex), frames_.end());
  frames_.resize(frameIndex);

  const auto spoken = std::count_if(frames_.begin(), frames_.end(), [](const Frame& f) { return f.speech; });
  if (spoken >= kMinSpeechFrames && !chunk_.samples.empty()) {
    chunk_.before = past_;
    pass(chunk_.samples.begin(), chunk_.samples.end());
    emit_(std::move(chunk_));
  }

  chunk_ = std::move(rest);
  frames_ = std::move(restFrames);
  speechFrames_ = 0;
  quietRun_ = 0;
  for (const Frame& f : frames_) count(f);
}

void PauseSplitter::count(const Frame& frame) {
  if (frame.speech) ++speechFrames_;
  quietRun_ = frame.quiet ? quietRun_ + 1 : 0;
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
  quietRun_ = static_cast<int>(frames_.size());
}

// The samples of an emitted chunk join the speech that goes with the chunks after it.
void PauseSplitter::pass(std::vector<std::int16_t>::const_iterator from, std::vector<std::int16_t>::const_iterator to) {
  constexpr std::size_t kKeep = static_cast<std::size_t>(kBeforeFrames) * kFrameSamples;
  const auto count = static_cast<std::size_t>(to - from);
  if (count >= kKeep) {
    past_.assign(to - static_cast<std::ptrdiff_t>(kKeep), to);
    return;
  }
  const std::size_t overflow = past_.size() + count > kKeep ? past_.size() + count - kKeep : 0;
  past_.erase(past_.begin(), past_.begin() + static_cast<std::ptrdiff_t>(overflow));
  past_.insert(past_.end(), from, to);
}

}  // namespace velloran::engines
