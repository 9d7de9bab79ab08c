#include "transcription/transcribe.h"

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "transcription/apple_speech_cli_error.h"
#include "transcription/collect.h"
#include "transcription/status.h"

namespace velloran {
namespace {

// collectFinalSegments on a thread of its own. Its outcome reaches the caller only
// through await(), after the thread has ended. Destroying the task without awaiting
// it requests its stop and joins it, so it never outlives its owner.
class CollectionTask {
 public:
  explicit CollectionTask(std::shared_ptr<SpeechTranscriber> transcriber)
      : thread_([this, transcriber = std::move(transcriber)](std::stop_token cancellation) {
          try {
            segments_ = collectFinalSegments(*transcriber, cancellation);
          } catch (...) {
            error_ = std::current_exception();
          }
        }) {}
  CollectionTask(const CollectionTask&) = delete;
  CollectionTask& operator=(const CollectionTask&) = delete;

  // Requests the stop and waits for the thread to end; the outcome is dropped.
  void cancelAndJoin() {
    thread_.request_stop();
    thread_.join();
  }

  // Waits for the thread to end; the segments, or the collector's error rethrown.
  std::vector<SpeechSegmentPayload> await() {
    thread_.join();
    if (error_) std::rethrow_exception(error_);
    return std::move(segments_);
  }

 private:
  // Written only by the thread, read only after it has been joined.
  std::vector<SpeechSegmentPayload> segments_;
  std::exception_ptr error_;
  std::jthread thread_;  // last member: it starts after, and ends before, the others
};

std::string joinedTexts(const std::vector<SpeechSegmentPayload>& segments) {
  std::string text;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) text.push_back(' ');
    text += segments[i].text;
  }
  return text;
}

}  // namespace

SpeechTranscriptionPayload transcribeFile(SpeechService& service, const std::string& at, const Locale& locale) {
  std::optional<ResolvedTranscriber> resolved = resolveTranscriber(service, locale);
  if (!resolved) {
    throw AppleSpeechCLIError::unavailable("Apple Speech is unavailable for " + locale.identifier + " on this Mac.");
  }
  const std::vector<std::shared_ptr<SpeechTranscriber>> modules{resolved->transcriber};
  if (service.status(modules) != AssetInventoryStatus::installed) {
    throw AppleSpeechCLIError::unavailable("Apple Speech assets for " + resolved->locale.identifier +
                                           " are not installed.");
  }
  try {
    service.reserve(resolved->locale);  // its answer is not relied on
  } catch (const std::exception&) {
    // A failed reservation does not stop the transcription.
  }
  std::unique_ptr<AudioFile> audioFile = service.openAudioFile(at);
  std::unique_ptr<SpeechAnalyzer> analyzer = service.makeAnalyzer(modules);

  // Declared after the analyzer and the file: on any way out it is stopped and
  // joined before they are released.
  CollectionTask collection(resolved->transcriber);

  std::optional<CMTime> lastSampleTime;
  try {
    lastSampleTime = analyzer->analyzeSequence(*audioFile);
    if (lastSampleTime) analyzer->finalizeAndFinish(*lastSampleTime);
  } catch (...) {
    collection.cancelAndJoin();
    throw;  // the analyzer's error, not anything the collector produced
  }
  if (!lastSampleTime) analyzer->cancelAndFinishNow();

  SpeechTranscriptionPayload payload;
  payload.segments = collection.await();
  payload.text = joinedTexts(payload.segments);
  return payload;
}

}  // namespace velloran
