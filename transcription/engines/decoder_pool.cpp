#include "transcription/engines/decoder_pool.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <memory>

#include "transcription/engines/audio_reader.h"
#include "transcription/engines/engine_logs.h"
#include "transcription/speech_service.h"

extern "C" {
#include <pocketsphinx.h>
}

namespace velloran::engines {
namespace {

// Decoders are loaded one at a time: loading touches process-wide engine state.
std::mutex& decoderLoading() {
  static std::mutex loading;
  return loading;
}

// The process's resident memory in bytes, or 0 when unknown.
std::size_t residentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long long size = 0;
  unsigned long long resident = 0;
  const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
  std::fclose(statm);
  const long page = ::sysconf(_SC_PAGESIZE);
  return read == 2 && page > 0 ? static_cast<std::size_t>(resident) * static_cast<std::size_t>(page) : 0;
}

class Decoder {
 public:
  explicit Decoder(const LanguageModel& model) {
    silenceEngineLogs();
    std::lock_guard lock(decoderLoading());
    const std::size_t before = residentBytes();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(), "-lm",
                                   model.languageModel.c_str(), "-dict", model.dictionary.c_str(), nullptr);
    if (config) decoder_ = ps_init(config);
    if (decoder_) frameRate_ = cmd_ln_int32_r(ps_get_config(decoder_), "-frate");
    if (config) cmd_ln_free_r(config);
    if (!decoder_ || frameRate_ <= 0) {
      if (decoder_) ps_free(decoder_);
      throw SpeechServiceError("The speech model for " + model.identifier + " could not be loaded from " +
                               model.acousticModel + ", " + model.languageModel + " and " + model.dictionary + ".");
    }
    const std::size_t after = residentBytes();
    loadedBytes_ = after > before ? after - before : 0;
    residentAfterLoad_ = after;
  }

  // What loading this decoder added to the process's memory, and the total after it.
  std::size_t loadedBytes() const { return loadedBytes_; }
  std::size_t residentAfterLoad() const { return residentAfterLoad_; }
  ~Decoder() { ps_free(decoder_); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  std::vector<EngineWord> decode(const AudioChunk& chunk) {
    std::vector<EngineWord> words;
    if (chunk.samples.empty()) return words;
    const std::int64_t offsetMs = chunk.firstSample * 1000 / kEngineSampleRate;
    ps_start_stream(decoder_);
    if (ps_start_utt(decoder_) < 0) return words;
    ps_process_raw(decoder_, chunk.samples.data(), chunk.samples.size(), FALSE, TRUE);
    ps_end_utt(decoder_);
    for (ps_seg_t* seg = ps_seg_iter(decoder_); seg; seg = ps_seg_next(seg)) {
      int first = 0;
      int last = 0;
      ps_seg_frames(seg, &first, &last);
      const char* text = ps_seg_word(seg);
      words.push_back({text ? text : "", offsetMs + std::int64_t{first} * 1000 / frameRate_,
                       offsetMs + (std::int64_t{last} + 1) * 1000 / frameRate_});
    }
    return words;
  }

 private:
  ps_decoder_t* decoder_ = nullptr;
  int frameRate_ = 0;
  std::size_t loadedBytes_ = 0;
  std::size_t residentAfterLoad_ = 0;
};

}  // namespace

std::size_t availableCores() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    const int count = CPU_COUNT(&cpus);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

std::vector<EngineWord> decodeChunk(const LanguageModel& model, const AudioChunk& chunk) {
  Decoder decoder(model);
  return decoder.decode(chunk);
}

DecoderPool::DecoderPool(LanguageModel model, std::size_t workerLimit, ResultSink onResult, FailureSink onFailure)
    : model_(std::move(model)),
      workerLimit_(std::max<std::size_t>(1, workerLimit)),
      queueLimit_(std::max<std::size_t>(2, workerLimit_)),
      onResult_(std::move(onResult)),
      onFailure_(std::move(onFailure)),
      workerCap_(workerLimit_) {}

DecoderPool::~DecoderPool() {
  cancel();
  stopWorkers();
}

void DecoderPool::submit(AudioChunk chunk) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < queueLimit_ || failure_ || closed_; });
  if (failure_) std::rethrow_exception(failure_);
  if (closed_) return;
  queue_.push_back(std::move(chunk));
  spawnWorkersAsNeeded();
  changed_.notify_all();
}

// A new worker for every chunk that no idle or starting worker will take, within the
// cap; the second and later only once the first decoder has shown what one costs.
void DecoderPool::spawnWorkersAsNeeded() {
  if (failure_) return;
  while (queue_.size() > idleWorkers_ + startingWorkers_ && workersStarted_ < workerCap_ &&
         (workersStarted_ == 0 || firstDecoderLoaded_)) {
    ++startingWorkers_;
    ++workersStarted_;
    workers_.emplace_back([this] { work(); });
  }
}

// After the first decoder: as many more as fit in the memory budget.
void DecoderPool::capToMemory(std::size_t decoderBytes, std::size_t residentBytes) {
  if (decoderBytes > 0 && residentBytes > 0) {
    // What a decoder grows by while it decodes comes on top of what loading it took.
    const std::size_t perDecoder = decoderBytes + decoderBytes / 8;
    const std::size_t room = kDecoderMemoryBudget > residentBytes ? kDecoderMemoryBudget - residentBytes : 0;
    workerCap_ = std::min(workerCap_, 1 + room / perDecoder);
  }
  firstDecoderLoaded_ = true;
}

void DecoderPool::finish() { stopWorkers(); }

void DecoderPool::cancel() {
  {
    std::lock_guard lock(mutex_);
    queue_.clear();
    closed_ = true;
  }
  changed_.notify_all();
}

// Joins every worker, including any that a worker starts meanwhile for chunks still
// queued.
void DecoderPool::stopWorkers() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
  for (;;) {
    std::thread worker;
    {
      std::lock_guard lock(mutex_);
      if (workers_.empty()) break;
      worker = std::move(workers_.back());
      workers_.pop_back();
    }
    worker.join();
  }
}

std::size_t DecoderPool::workerCount() const {
  std::lock_guard lock(mutex_);
  return workersStarted_;
}

std::size_t DecoderPool::workerCap() const {
  std::lock_guard lock(mutex_);
  return workerCap_;
}

void DecoderPool::work() {
  std::unique_ptr<Decoder> decoder;
  try {
    decoder = std::make_unique<Decoder>(model_);
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      --startingWorkers_;
    }
    fail(std::current_exception());
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (!firstDecoderLoaded_) {
      capToMemory(decoder->loadedBytes(), decoder->residentAfterLoad());
      spawnWorkersAsNeeded();  // this worker still counts as starting: it takes a chunk next
    }
    --startingWorkers_;
  }
  for (;;) {
    AudioChunk chunk;
    {
      std::unique_lock lock(mutex_);
      ++idleWorkers_;
      changed_.wait(lock, [this] { return !queue_.empty() || closed_ || failure_; });
      --idleWorkers_;
      if (queue_.empty() || failure_) return;
      chunk = std::move(queue_.front());
      queue_.pop_front();
    }
    changed_.notify_all();
    try {
      std::optional<SpeechTranscriberResult> result = utteranceResult(decoder->decode(chunk));
      if (result) onResult_(std::move(*result));
    } catch (...) {
      fail(std::current_exception());
      return;
    }
  }
}

// The first failure stops the pool: queued chunks are dropped, submit() rethrows it, and
// the results' reader receives it.
void DecoderPool::fail(std::exception_ptr error) {
  {
    std::lock_guard lock(mutex_);
    if (failure_) return;
    failure_ = error;
    queue_.clear();
  }
  changed_.notify_all();
  onFailure_(error);
}

}  // namespace velloran::engines
