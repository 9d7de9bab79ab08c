// Decodes audio chunks in parallel: a pool of worker threads, each with its own
// PocketSphinx decoder, fed through a bounded queue. Workers (and their decoders) are
// made as the chunks need them, never more than the core limit or than there are chunks
// waiting, and decoders are loaded one at a time. Each chunk is decoded whole, in a
// stream of its own, with batch normalisation over the chunk, so a chunk's words do not
// depend on which worker decoded it or what it decoded before: the transcript is the
// same for every pool size.
//
// Memory: each decoder holds its own language model, dictionary and search tree (about
// 100 MB for the US English model). PocketSphinx offers no safe way to share them
// between decoders that run at the same time (its n-gram model keeps a per-model score
// cache that every lookup rewrites), so the pool is sized to a memory budget instead:
// the first decoder's load is measured, and no more decoders are made than fit in
// kDecoderMemoryBudget together with what the process already holds.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "transcription/engines/model_catalog.h"
#include "transcription/engines/pause_splitter.h"
#include "transcription/engines/recognized_words.h"

namespace velloran::engines {

inline constexpr std::size_t kDecoderMemoryBudget = std::size_t{960} << 20;  // bytes

// The cores this process may run on (its CPU affinity), at least 1: `taskset -c 0`
// gives 1.
std::size_t availableCores();

// The words one decoder recognizes in one chunk, on the file's time line. Loads its own
// decoder; for tests and tools that decode a single chunk.
std::vector<EngineWord> decodeChunk(const LanguageModel& model, const AudioChunk& chunk);

class DecoderPool {
 public:
  using ResultSink = std::function<void(SpeechTranscriberResult&&)>;
  using FailureSink = std::function<void(std::exception_ptr)>;

  // `onResult` and `onFailure` are called from the worker threads. A chunk without
  // words gives no result.
  DecoderPool(LanguageModel model, std::size_t workerLimit, ResultSink onResult, FailureSink onFailure);
  ~DecoderPool();  // cancels, then waits for the workers to stop
  DecoderPool(const DecoderPool&) = delete;
  DecoderPool& operator=(const DecoderPool&) = delete;

  // Queues a chunk, waiting while the queue is full. Throws the workers' failure (a
  // decoder that cannot be loaded) once there is one.
  void submit(AudioChunk chunk);

  // Waits until every queued chunk is decoded, then stops the workers.
  void finish();

  // Drops the chunks not yet started and tells the workers to stop after the chunk each
  // is decoding; returns at once (the destructor waits for them).
  void cancel();

  // The number of workers started so far.
  std::size_t workerCount() const;

  // The most workers the pool will run: the core limit, or fewer once the first
  // decoder's size shows that more would not fit in the memory budget.
  std::size_t workerCap() const;

 private:
  void work();
  void fail(std::exception_ptr error);
  void stopWorkers();
  // With mutex_ held:
  void spawnWorkersAsNeeded();
  void capToMemory(std::size_t decoderBytes, std::size_t residentBytes);

  const LanguageModel model_;
  const std::size_t workerLimit_;
  const std::size_t queueLimit_;
  ResultSink onResult_;
  FailureSink onFailure_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<AudioChunk> queue_;
  std::vector<std::thread> workers_;
  std::size_t idleWorkers_ = 0;
  std::size_t startingWorkers_ = 0;
  std::size_t workersStarted_ = 0;
  std::size_t workerCap_;
  bool firstDecoderLoaded_ = false;
  bool closed_ = false;
  std::exception_ptr failure_;
};

}  // namespace velloran::engines
