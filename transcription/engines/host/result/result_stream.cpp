/*
 * Hands results from publishing threads to one reader through a queue under a mutex. publish,
 * finish and fail change the state under the lock and notify after releasing it, so a woken reader
 * need not wait for the notifier.
 */
#include "transcription/engines/host/result/result_stream.h"

namespace velloran::engines {

void ResultStream::publish(SpeechTranscriberResult result) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    results_.push_back(std::move(result));
  }
  changed_.notify_all();
}

void ResultStream::finish() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

void ResultStream::fail(std::exception_ptr error) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    error_ = std::move(error);
    ended_ = true;
  }
  changed_.notify_all();
}

std::optional<SpeechTranscriberResult> ResultStream::next(std::stop_token cancellation) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, cancellation, [this] { return !results_.empty() || ended_; });
  // Cancellation wins even over queued results, which stay in the queue.
  if (cancellation.stop_requested()) return std::nullopt;
  if (!results_.empty()) {
    SpeechTranscriberResult result = std::move(results_.front());
    results_.pop_front();
    return result;
  }
  // error_ is kept, so a later call throws it again.
  if (error_) std::rethrow_exception(error_);
  return std::nullopt;
}

}  // namespace velloran::engines
