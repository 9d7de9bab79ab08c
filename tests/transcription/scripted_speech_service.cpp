/*
 * Plays back a SpeechScript as a speech service and logs the calls it gets. The service lends its
 * log to the objects it makes, and its script to the analyzer, by reference, so it has to outlive
 * their use. Results travel from the script's stream through the analyzer into each transcriber's
 * queue, where nextResult, possibly on another thread, takes them one at a time. Queue, end mark
 * and reader counts share one mutex and condition variable per transcriber. A stream ends only
 * after finish(), which the analyzer calls when finalizing succeeds or on cancelAndFinishNow;
 * analyzeSequence alone leaves it open.
 */
#include "scripted_speech_service.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velloran::testing {

// ---------------------------------------------------------------------------
// CallLog

void CallLog::record(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<std::string> CallLog::calls() const {
  std::lock_guard lock(mutex_);
  // The copy is made while the lock is held, so the caller gets a snapshot that later calls do not
  // change.
  return calls_;
}

// Takes no lock itself: indexOf locks the mutex, which is not recursive.
bool CallLog::contains(const std::string& call) const { return indexOf(call) != npos; }

std::size_t CallLog::indexOf(const std::string& call) const {
  std::lock_guard lock(mutex_);
  const auto found = std::find(calls_.begin(), calls_.end(), call);
  return found == calls_.end() ? npos : static_cast<std::size_t>(found - calls_.begin());
}

std::size_t CallLog::count(const std::string& call) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), call));
}

// ---------------------------------------------------------------------------
// ScriptedTranscriber

ScriptedTranscriber::ScriptedTranscriber(CallLog& log, Settings settings, bool cancelledStreamFails)
    : log_(log), settings_(std::move(settings)), cancelledStreamFails_(cancelledStreamFails) {}

void ScriptedTranscriber::publish(SpeechTranscriberResult result) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(StreamItem::of(std::move(result)));
  }
  changed_.notify_all();
}

void ScriptedTranscriber::publishFailure(std::string description) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(StreamItem::failing(std::move(description)));
  }
  changed_.notify_all();
}

// Items already queued are still delivered, since nextResult looks at the queue before it reports
// the end.
void ScriptedTranscriber::finish() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

// Blocks until an item is queued, the stream is finished or a stop is requested. A queued failure
// is thrown, and because it has left the queue by then, the next call goes on with the item after
// it.
std::optional<SpeechTranscriberResult> ScriptedTranscriber::nextResult(std::stop_token cancellation) {
  log_.record("results.next");
  std::unique_lock lock(mutex_);
  // Stays true after the reader leaves, so waitForReader also succeeds when it is called late.
  hadReader_ = true;
  ++activeReaders_;
  changed_.notify_all();
  // The stop is checked first because wait returns the predicate's value even when a stop was
  // already requested; without the check a cancelled reader would still receive queued items. A
  // stop that arrives during the wait does not discard an item that is there when the wait ends.
  const bool ready = !cancellation.stop_requested() &&
                     changed_.wait(lock, cancellation, [&] { return !items_.empty() || finished_; });
  // Lowered while the lock is still held and before any of the exits below, so returns and throws
  // alike leave the count balanced.
  --activeReaders_;
  changed_.notify_all();
  if (!ready) {
    lock.unlock();
    log_.record("results.cancelled");
    if (cancelledStreamFails_) throw SpeechServiceError("The result stream was cancelled.");
    return std::nullopt;
  }
  // The wait succeeded with nothing queued, so finished_ is set. It is never cleared, so later
  // calls report the end as well.
  if (items_.empty()) {
    lock.unlock();
    log_.record("results.end");
    return std::nullopt;
  }
  StreamItem item = std::move(items_.front());
  items_.pop_front();
  lock.unlock();
  if (!item.result) throw SpeechServiceError(item.failure);
  return std::move(item.result);
}

bool ScriptedTranscriber::waitForReader(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return hadReader_; });
}

int ScriptedTranscriber::activeReaders() const {
  std::lock_guard lock(mutex_);
  return activeReaders_;
}

// ---------------------------------------------------------------------------
// The analyzer, the audio file and the installation request

namespace {

class ScriptedAudioFile final : public AudioFile {};

class ScriptedInstallationRequest final : public AssetInstallationRequest {
 public:
  ScriptedInstallationRequest(CallLog& log, std::optional<std::string> failure)
      : log_(log), failure_(std::move(failure)) {}
  // The attempt is logged before the scripted failure is thrown, so a failed download shows in the
  // log too.
  void downloadAndInstall() override {
    log_.record("downloadAndInstall");
    if (failure_) throw SpeechServiceError(*failure_);
  }

 private:
  CallLog& log_;
  std::optional<std::string> failure_;
};

// The fraction is not reduced: the default last sample time reads "48000/16000", not "3/1".
std::string describe(CMTime time) { return std::to_string(time.value) + "/" + std::to_string(time.timescale); }

class ScriptedAnalyzer final : public SpeechAnalyzer {
 public:
  ScriptedAnalyzer(CallLog& log, const SpeechScript& script, std::vector<std::shared_ptr<ScriptedTranscriber>> modules)
      : log_(log), script_(script), modules_(std::move(modules)) {}

  // Ignores the file and queues the whole scripted stream before it returns. The scripted failure
  // comes after the stream, so results published ahead of it can still be read.
  std::optional<CMTime> analyzeSequence(AudioFile&) override {
    log_.record("analyzeSequence");
    if (script_.feedWaitsForCollector) {
      // Modules are waited for one after another, up to five seconds each, and the first one
      // without a reader ends the check.
      const bool reading = std::all_of(modules_.begin(), modules_.end(), [](const auto& module) {
        return module->waitForReader(std::chrono::seconds(5));
      });
      log_.record(reading ? "analyzeSequence: collector reading" : "analyzeSequence: no collector");
    }
    for (const StreamItem& item : script_.stream) {
      for (const auto& module : modules_) {
        if (item.result) {
          module->publish(*item.result);
        } else {
          module->publishFailure(item.failure);
        }
      }
    }
    if (script_.analysisFailure) throw SpeechServiceError(*script_.analysisFailure);
    return script_.lastSampleTime;
  }

  // A scripted failure is thrown before any stream is finished, so a reader stays blocked until
  // its stop is requested or cancelAndFinishNow runs.
  void finalizeAndFinish(CMTime through) override {
    log_.record("finalizeAndFinish(" + describe(through) + ")");
    if (script_.finalizeFailure) throw SpeechServiceError(*script_.finalizeFailure);
    for (const auto& module : modules_) module->finish();
  }

  void cancelAndFinishNow() override {
    log_.record("cancelAndFinishNow");
    for (const auto& module : modules_) module->finish();
  }

 private:
  CallLog& log_;
  const SpeechScript& script_;
  std::vector<std::shared_ptr<ScriptedTranscriber>> modules_;
};

}  // namespace

// ---------------------------------------------------------------------------
// ScriptedSpeechService

ScriptedSpeechService::ScriptedSpeechService(SpeechScript script) : script_(std::move(script)) {}

bool ScriptedSpeechService::isMacOS26OrNewer() {
  log_.record("isMacOS26OrNewer");
  return script_.macOS26OrNewer;
}

bool ScriptedSpeechService::isAvailable() {
  log_.record("isAvailable");
  return script_.available;
}

std::optional<Locale> ScriptedSpeechService::supportedLocale(const Locale& locale) {
  log_.record("supportedLocale(" + locale.identifier + ")");
  switch (script_.localeAnswer) {
    case SpeechScript::LocaleAnswer::none: return std::nullopt;
    case SpeechScript::LocaleAnswer::same: return locale;
    case SpeechScript::LocaleAnswer::different: return Locale{script_.differentIdentifier};
  }
  // Reached only if localeAnswer holds a value outside the three enumerators.
  return std::nullopt;
}

std::shared_ptr<SpeechTranscriber> ScriptedSpeechService::makeTranscriber(
    const Locale& locale, const std::set<TranscriptionOption>& transcriptionOptions,
    const std::set<ReportingOption>& reportingOptions, const std::set<ResultAttributeOption>& attributeOptions) {
  log_.record("makeTranscriber(" + locale.identifier + ")");
  auto transcriber = std::make_shared<ScriptedTranscriber>(
      log_, ScriptedTranscriber::Settings{locale, transcriptionOptions, reportingOptions, attributeOptions},
      script_.cancelledStreamFails);
  // The service keeps a share of each transcriber, so tests can inspect its settings after the
  // code under test has let go of it.
  transcribers_.push_back(transcriber);
  return transcriber;
}

AssetInventoryStatus ScriptedSpeechService::status(const std::vector<std::shared_ptr<SpeechTranscriber>>& modules) {
  log_.record("status(" + std::to_string(modules.size()) + ")");
  if (script_.statuses.empty()) return AssetInventoryStatus::installed;
  // The index stops at the last entry: with two statuses, successive queries use 0, 1, 1. The
  // empty list has returned above, so size() - 1 cannot wrap.
  const std::size_t index = std::min(statusQueries_++, script_.statuses.size() - 1);
  return script_.statuses[index];
}

std::unique_ptr<AssetInstallationRequest> ScriptedSpeechService::assetInstallationRequest(
    const std::vector<std::shared_ptr<SpeechTranscriber>>& modules) {
  log_.record("assetInstallationRequest(" + std::to_string(modules.size()) + ")");
  // A scripted failure wins over installationRequestPresent; a null result stands for having
  // nothing to install.
  if (script_.installationRequestFailure) throw SpeechServiceError(*script_.installationRequestFailure);
  if (!script_.installationRequestPresent) return nullptr;
  return std::make_unique<ScriptedInstallationRequest>(log_, script_.downloadFailure);
}

bool ScriptedSpeechService::reserve(const Locale& locale) {
  log_.record("reserve(" + locale.identifier + ")");
  if (script_.reserveFailure) throw SpeechServiceError(*script_.reserveFailure);
  return script_.reserveAnswer;
}

std::unique_ptr<AudioFile> ScriptedSpeechService::openAudioFile(const std::string& path) {
  log_.record("openAudioFile(" + path + ")");
  if (script_.openFailure) throw SpeechServiceError(*script_.openFailure);
  return std::make_unique<ScriptedAudioFile>();
}

std::unique_ptr<SpeechAnalyzer> ScriptedSpeechService::makeAnalyzer(
    const std::vector<std::shared_ptr<SpeechTranscriber>>& modules) {
  log_.record("makeAnalyzer(" + std::to_string(modules.size()) + ")");
  std::vector<std::shared_ptr<ScriptedTranscriber>> scripted;
  // Modules have to be ScriptedTranscribers: the cast gives null for another type, and the
  // analyzer dereferences each pointer.
  for (const auto& module : modules) scripted.push_back(std::dynamic_pointer_cast<ScriptedTranscriber>(module));
  return std::make_unique<ScriptedAnalyzer>(log_, script_, std::move(scripted));
}

// ---------------------------------------------------------------------------
// Helpers

CMTime seconds(double value) { return CMTimeMake(std::llround(value * 1000.0), 1000); }

// The second argument is a length, not an end: timeRange(0.9, 0.3) runs from 900/1000 to
// 1200/1000.
CMTimeRange timeRange(double startSeconds, double durationSeconds) {
  return CMTimeRange{seconds(startSeconds), seconds(durationSeconds)};
}

SpeechTranscriberResult makeResult(const std::vector<TextRun>& runs, CMTimeRange range, bool isFinal) {
  SpeechTranscriberResult result;
  result.range = range;
  result.isFinal = isFinal;
  for (const TextRun& run : runs) {
    // Each run covers the half-open byte range from the text's length before it is appended to the
    // length after. "Hello" and " world" get 0 to 5 and 5 to 11, and an empty run begins and ends
    // at the same offset.
    const std::size_t begin = result.text.characters.size();
    result.text.characters += run.text;
    result.text.runs.push_back(AttributedRun{begin, result.text.characters.size(), run.range});
  }
  return result;
}

SpeechTranscriberResult finalText(const std::string& text, CMTimeRange range) {
  return makeResult({{text, std::nullopt}}, range, true);
}

}  // namespace velloran::testing
