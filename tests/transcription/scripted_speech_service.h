// A speech service for tests that answers exactly what it is told and records every
// call, in order, so tests can check what was called and what never was.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "transcription/speech_service.h"

namespace velloran::testing {

// The calls made so far, as texts such as "supportedLocale(fr-FR)". Safe to use from
// the collector's thread and the caller's at once.
class CallLog {
 public:
  void record(std::string call);
  std::vector<std::string> calls() const;
  bool contains(const std::string& call) const;
  // Position of the first call equal to `call`, or npos.
  std::size_t indexOf(const std::string& call) const;
  std::size_t count(const std::string& call) const;

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// One element of a scripted result stream: a result, or a failure whose description
// is `failure`.
struct StreamItem {
  std::optional<SpeechTranscriberResult> result;
  std::string failure;

  static StreamItem of(SpeechTranscriberResult result) { return {std::move(result), {}}; }
  static StreamItem failing(std::string description) { return {std::nullopt, std::move(description)}; }
};

// A transcriber whose result stream is fed by hand or by the scripted analyzer.
// nextResult logs "results.next" on every call, "results.cancelled" when it gives up
// because its stop was requested, and "results.end" when it reports the end.
class ScriptedTranscriber final : public SpeechTranscriber {
 public:
  struct Settings {
    Locale locale;
    std::set<TranscriptionOption> transcriptionOptions;
    std::set<ReportingOption> reportingOptions;
    std::set<ResultAttributeOption> attributeOptions;
  };

  ScriptedTranscriber(CallLog& log, Settings settings, bool cancelledStreamFails);

  // What the stream gives next, in order; finish() ends it after what was published.
  void publish(SpeechTranscriberResult result);
  void publishFailure(std::string description);
  void finish();

  std::optional<SpeechTranscriberResult> nextResult(std::stop_token cancellation) override;

  // True once some thread has called nextResult, waiting up to `timeout` for it.
  bool waitForReader(std::chrono::milliseconds timeout);
  // Threads inside nextResult right now.
  int activeReaders() const;

  const Settings& settings() const { return settings_; }

 private:
  CallLog& log_;
  const Settings settings_;
  const bool cancelledStreamFails_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<StreamItem> items_;
  bool finished_ = false;
  bool hadReader_ = false;
  int activeReaders_ = 0;
};

// Every answer of the service, set by the test before the run.
struct SpeechScript {
  enum class LocaleAnswer { none, same, different };

  bool macOS26OrNewer = true;
  bool available = true;
  LocaleAnswer localeAnswer = LocaleAnswer::same;
  std::string differentIdentifier = "en-US";  // the answer for LocaleAnswer::different
  // One answer per status query, in order; the last one repeats. Any integer may be
  // cast in to stand for a status beyond the known four.
  std::vector<AssetInventoryStatus> statuses{AssetInventoryStatus::installed};
  bool installationRequestPresent = false;
  std::optional<std::string> installationRequestFailure;
  std::optional<std::string> downloadFailure;
  bool reserveAnswer = true;
  std::optional<std::string> reserveFailure;
  std::optional<std::string> openFailure;
  // What analyzeSequence gives: the stream below is published while the file is fed,
  // then it fails with analysisFailure when set, else gives lastSampleTime.
  std::vector<StreamItem> stream;
  std::optional<CMTime> lastSampleTime = CMTimeMake(48000, 16000);
  std::optional<std::string> analysisFailure;
  std::optional<std::string> finalizeFailure;
  // A cancelled stream fails (instead of ending).
  bool cancelledStreamFails = false;
  // analyzeSequence first waits (up to a few seconds) until the collector reads the
  // stream, and logs "analyzeSequence: collector reading" or "analyzeSequence: no collector".
  bool feedWaitsForCollector = false;
};

class ScriptedSpeechService final : public SpeechService {
 public:
  explicit ScriptedSpeechService(SpeechScript script = {});

  CallLog& log() { return log_; }
  std::vector<std::string> calls() const { return log_.calls(); }
  // Every transcriber built so far, in order.
  const std::vector<std::shared_ptr<ScriptedTranscriber>>& transcribers() const { return transcribers_; }

  bool isMacOS26OrNewer() override;
  bool isAvailable() override;
  std::optional<Locale> supportedLocale(const Locale& locale) override;
  std::shared_ptr<SpeechTranscriber> makeTranscriber(const Locale& locale,
                                                     const std::set<TranscriptionOption>& transcriptionOptions,
                                                     const std::set<ReportingOption>& reportingOptions,
                                                     const std::set<ResultAttributeOption>& attributeOptions) override;
  AssetInventoryStatus status(const std::vector<std::shared_ptr<SpeechTranscriber>>& modules) override;
  std::unique_ptr<AssetInstallationRequest> assetInstallationRequest(
      const std::vector<std::shared_ptr<SpeechTranscriber>>& modules) override;
  bool reserve(const Locale& locale) override;
  std::unique_ptr<AudioFile> openAudioFile(const std::string& path) override;
  std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const std::vector<std::shared_ptr<SpeechTranscriber>>& modules) override;

 private:
  SpeechScript script_;
  CallLog log_;
  std::size_t statusQueries_ = 0;
  std::vector<std::shared_ptr<ScriptedTranscriber>> transcribers_;
};

// Times and results in a few words.
CMTime seconds(double value);  // at timescale 1000, rounded to the nearest count
CMTimeRange timeRange(double startSeconds, double durationSeconds);

// A result whose text is the runs' texts joined; each run given as its text and an
// optional (start, duration) in seconds.
struct TextRun {
  std::string text;
  std::optional<CMTimeRange> range;
};
SpeechTranscriberResult makeResult(const std::vector<TextRun>& runs, CMTimeRange range, bool isFinal = true);
// A final result of one untimed run.
SpeechTranscriberResult finalText(const std::string& text, CMTimeRange range);

}  // namespace velloran::testing
