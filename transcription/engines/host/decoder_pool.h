// Decodes audio chunks on every usable core with one copy of the model. The decoders run
// in the decoder helper (decoder_helper_main.cpp, installed beside Velloran in libexec):
// it loads the model once, in a process of its own, then forks one single-threaded worker
// per core, each inheriting the loaded decoder, whose pages stay shared copy-on-write.
// Chunks go to the workers over one socket each; their words come back the same way
// (decoder_protocol.h). The longest chunk waiting goes first, so that a short one, not a
// long one, is left for last.
//
// Each chunk is decoded whole, in a stream of its own, from a start state (the engine's noise
// estimate and cepstral mean) that the audio before the chunk, which goes with it, sets;
// so a chunk's words do not depend on which worker decoded it or what it decoded before:
// the transcript is the same for every number of workers.
//
// An engine fault is contained: a model that does not load, or a loader or worker that
// crashes (PocketSphinx ends the process, or dies by a signal, on some damaged model
// files) fails the pool with a description naming the model folder and what to
// reinstall; Velloran itself goes on and reports it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transcription/engines/host/audio/pause_splitter.h"
#include "transcription/engines/host/helper_processes.h"
#include "transcription/engines/host/model_catalog.h"
#include "transcription/engines/host/result/recognized_words.h"

namespace velloran::engines {

// The cores this process may run on (its CPU affinity), at least 1: `taskset -c 0`
// gives 1.
std::size_t availableCores();

// The decoder helper beside the running program: <its folder>/<VELLORAN_DECODER_FROM_BIN>,
// found from /proc/self/exe (the path it was started by where /proc is not mounted).
std::string installedDecoderProgram();

// Loads `model` once in the helper, in a process of its own, and throws
// SpeechServiceError with the fault's description when it does not load.
void verifyModelLoads(const LanguageModel& model, const std::string& decoderProgram,
                      std::chrono::milliseconds stallBound = kStallBound);

class DecoderPool {
 public:
  // A decoded chunk: its sequence number and the engine's words (times on the file's time
  // line), none when the engine heard no word in it.
  using ResultSink = std::function<void(std::uint64_t sequence, std::vector<EngineWord>&& words)>;
  using FailureSink = std::function<void(std::exception_ptr)>;

  // Starts the helper with `workers` workers (at least 1, at most kMaxWorkers, and no
  // more than the open-file limit leaves room for). `onResult` and `onFailure` are called
  // from the pool's threads, `onResult` once for every chunk decoded, in the order the
  // workers finish them. A loader or worker that uses no processor time for `stallBound`
  // while the pool waits on it fails the pool.
  DecoderPool(LanguageModel model, std::string decoderProgram, std::size_t workers, ResultSink onResult,
              FailureSink onFailure, std::chrono::milliseconds stallBound = kStallBound);
  ~DecoderPool();  // cancels, then waits for the helper to end
  DecoderPool(const DecoderPool&) = delete;
  DecoderPool& operator=(const DecoderPool&) = delete;

  // Queues a chunk, waiting while the queue is full. Throws the pool's failure once there
  // is one.
  void submit(AudioChunk chunk);

  // Waits until every queued chunk is decoded, then ends the helper. A fault meanwhile
  // goes to onFailure.
  void finish();

  // Drops the chunks not yet started and ends the helper at once; the destructor waits
  // for it.
  void cancel();

  std::size_t workerCount() const { return workers_; }

 private:
  void supervise();            // the helper's own thread: starts it, reads its reports, reaps it
  void feed(std::size_t worker);  // one thread per worker
  bool waitForReport(pid_t loader);  // the supervisor's wait, with the stall check
  void guarded(const std::function<void()>& body);  // a thread's body: an exception fails the pool
  void lostWorker(std::size_t worker);
  void fail(std::exception_ptr error);
  // With mutex_ held: no more transfers, and the helper killed when `kill`.
  void shutDownLocked(bool kill);

  const LanguageModel model_;
  const std::string program_;
  const std::size_t workers_;
  const std::size_t queueLimit_;
  const std::chrono::milliseconds stallBound_;
  ResultSink onResult_;
  FailureSink onFailure_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<AudioChunk> waiting_;
  std::vector<int> sockets_;      // our end of each worker's socket
  std::vector<int> helperEnds_;   // the helper's ends, ours until it is started
  int statusRead_ = -1;
  int statusWrite_ = -1;
  pid_t helper_ = -1;
  bool helperReaped_ = false;
  bool loaded_ = false;
  bool closed_ = false;    // no more chunks come
  bool cancelled_ = false; // the run was given up: the helper is killed, its end is no fault
  bool shutDown_ = false;  // the sockets are shut: the helper ends now
  std::vector<pid_t> workerPids_;     // as the loader reported them
  std::vector<unsigned> inFlight_;    // per worker: odd while it has a chunk
  std::exception_ptr failure_;
  std::vector<std::thread> feeders_;
  std::thread supervisor_;
};

}  // namespace velloran::engines
