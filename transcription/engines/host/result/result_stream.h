// The queue of results between the decoder workers and the transcriber's reader: any
// thread publishes, one thread reads; the reader blocks until a result, the end or a
// failure arrives, or until its stop token is triggered.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>

#include "transcription/speech_service.h"

namespace velloran::engines {

class ResultStream {
 public:
  // Adds a result; ignored once the stream has ended or failed.
  void publish(SpeechTranscriberResult result);

  // Ends the stream after the results already published.
  void finish();

  // Makes the stream fail with `error` after the results already published (the first
  // failure wins; ignored after the end).
  void fail(std::exception_ptr error);

  // The next result; nullopt at the end or once `cancellation` is requested; rethrows the
  // failure after the last published result.
  std::optional<SpeechTranscriberResult> next(std::stop_token cancellation);

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<SpeechTranscriberResult> results_;
  bool ended_ = false;
  std::exception_ptr error_;
};

}  // namespace velloran::engines
