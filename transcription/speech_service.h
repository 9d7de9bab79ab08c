// The one way the transcription logic reaches the speech service, the audio file
// reader and the operating system. Everything above this header is plain C++; behind it
// stand the Linux engines (transcription/engines/), a scripted service in the tests,
// and, on an Apple build, the Speech framework and AVFAudio. Media time, which the
// results carry, is in cm_time.h.
//
// Errors: every operation documented as "can fail" throws an exception derived from
// std::exception whose what() is the user-facing description of the failure; the
// driver shows it unchanged. Engines throw SpeechServiceError (below) or a subclass.
//
// Implementations are chosen once, at the program's entry, and passed down by
// reference. Copying is deleted throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "transcription/cm_time.h"

namespace velloran {

// ---------------------------------------------------------------------------
// Recognition results

// One run of attributed text: the characters text[begin, end) of the owning string,
// as UTF-8 byte offsets that never split a character, with the audio time range in
// which they were spoken, when the service reported one.
struct AttributedRun {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::optional<CMTimeRange> audioTimeRange;  // TimeRangeAttribute

  friend bool operator==(const AttributedRun&, const AttributedRun&) = default;
};

// A string and its runs, in text order, covering it without gap or overlap.
struct AttributedString {
  std::string characters;  // UTF-8
  std::vector<AttributedRun> runs;

  friend bool operator==(const AttributedString&, const AttributedString&) = default;
};

// SpeechTranscriber.Result
struct SpeechTranscriberResult {
  AttributedString text;
  CMTimeRange range;  // the span of audio the result covers
  bool isFinal = false;
};

// ---------------------------------------------------------------------------
// Locales, options, statuses

struct Locale {
  std::string identifier;

  friend bool operator==(const Locale&, const Locale&) = default;
};

enum class TranscriptionOption { etiquetteReplacements };
enum class ReportingOption { volatileResults, alternativeTranscriptions, frequentFinalization, fastResults };
enum class ResultAttributeOption { audioTimeRange, transcriptionConfidence };

// AssetInventory.Status. The service may answer values beyond the four named ones;
// they are carried as they come (any other integer), never folded into a known case.
enum class AssetInventoryStatus : int { unsupported = 0, supported = 1, downloading = 2, installed = 3 };

// ---------------------------------------------------------------------------
// Errors

// An error raised by the speech service or the audio reader. what() is the
// description the user is shown.
class SpeechServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Service objects

// A transcription module built for one locale (SpeechTranscriber).
class SpeechTranscriber {
 public:
  SpeechTranscriber() = default;
  SpeechTranscriber(const SpeechTranscriber&) = delete;
  SpeechTranscriber& operator=(const SpeechTranscriber&) = delete;
  virtual ~SpeechTranscriber() = default;

  // SpeechTranscriber.results, read through one iterator: the next result in the
  // service's order. Blocks until the service publishes a result (returned), ends the
  // sequence (nullopt) or fails (throws). Once `cancellation` is requested, a waiting
  // or later call returns nullopt or throws without waiting for the service.
  // Called from one thread at a time (the result collector's), concurrently with
  // the analyzer's operations on another thread.
  virtual std::optional<SpeechTranscriberResult> nextResult(std::stop_token cancellation) = 0;
};

// An audio file opened for reading (AVAudioFile). Opaque to the logic: it is only
// handed back to the analyzer that reads it.
class AudioFile {
 public:
  AudioFile() = default;
  AudioFile(const AudioFile&) = delete;
  AudioFile& operator=(const AudioFile&) = delete;
  virtual ~AudioFile() = default;
};

// AssetInstallationRequest
class AssetInstallationRequest {
 public:
  AssetInstallationRequest() = default;
  AssetInstallationRequest(const AssetInstallationRequest&) = delete;
  AssetInstallationRequest& operator=(const AssetInstallationRequest&) = delete;
  virtual ~AssetInstallationRequest() = default;

  // Downloads and installs what the request names. On normal return the assets are
  // in place. Can fail.
  virtual void downloadAndInstall() = 0;
};

// SpeechAnalyzer: feeds audio to its modules. Its operations are called one after
// another from the thread that built it.
class SpeechAnalyzer {
 public:
  SpeechAnalyzer() = default;
  SpeechAnalyzer(const SpeechAnalyzer&) = delete;
  SpeechAnalyzer& operator=(const SpeechAnalyzer&) = delete;
  virtual ~SpeechAnalyzer() = default;

  // Feeds the whole file to every module; results appear in the modules' result
  // sequences while it runs. Gives the time of the last sample fed, or nullopt when
  // the file gave none. Can fail.
  virtual std::optional<CMTime> analyzeSequence(AudioFile& from) = 0;

  // Makes every result up to `through` final, ends analysis; afterwards every
  // module's result sequence ends. Can fail.
  virtual void finalizeAndFinish(CMTime through) = 0;

  // Ends analysis at once; afterwards every module's result sequence ends. Results
  // that were already final stay published. Cannot fail.
  virtual void cancelAndFinishNow() = 0;
};

// The speech service, the audio reader and the operating system, as one interface.
// Unless said otherwise, operations are called from the driver's thread, one after
// another, each returning before the next call is made.
class SpeechService {
 public:
  SpeechService() = default;
  SpeechService(const SpeechService&) = delete;
  SpeechService& operator=(const SpeechService&) = delete;
  virtual ~SpeechService() = default;

  // The operating-system version test: true when this system provides what macOS 26
  // provides (the speech service's operations below can be called at all). Cannot fail.
  virtual bool isMacOS26OrNewer() = 0;

  // SpeechTranscriber.isAvailable: true exactly when on-device transcription can
  // run on this machine. Cannot fail.
  virtual bool isAvailable() = 0;

  // SpeechTranscriber.supportedLocale(equivalentTo:): the supported locale that
  // serves `locale`, or nullopt. Cannot fail.
  virtual std::optional<Locale> supportedLocale(const Locale& locale) = 0;

  // SpeechTranscriber(locale:transcriptionOptions:reportingOptions:attributeOptions:):
  // a module whose results carry per-run time ranges when attributeOptions holds
  // audioTimeRange. Cannot fail.
  virtual std::shared_ptr<SpeechTranscriber> makeTranscriber(
      const Locale& locale, const std::set<TranscriptionOption>& transcriptionOptions,
      const std::set<ReportingOption>& reportingOptions,
      const std::set<ResultAttributeOption>& attributeOptions) = 0;

  // AssetInventory.status(forModules:): one status covering every module. Cannot fail.
  virtual AssetInventoryStatus status(const std::vector<std::shared_ptr<SpeechTranscriber>>& modules) = 0;

  // AssetInventory.assetInstallationRequest(supporting:): a request that downloads and
  // installs whatever the modules still lack, or nullptr when nothing is lacking.
  // Can fail.
  virtual std::unique_ptr<AssetInstallationRequest> assetInstallationRequest(
      const std::vector<std::shared_ptr<SpeechTranscriber>>& modules) = 0;

  // AssetInventory.reserve(locale:): asks the service to keep the locale's assets for
  // this program. True when the locale is reserved (it already was, or is now), false
  // when the service declined without an error. Can fail. Callers may rely on neither
  // the answer nor the failure: a locale whose assets are installed can be used either
  // way.
  virtual bool reserve(const Locale& locale) = 0;

  // AVAudioFile(forReading: URL(fileURLWithPath: path)): the file opened for reading.
  // Fails for a missing, unreadable or non-audio file with a description that names
  // the path and the reason.
  virtual std::unique_ptr<AudioFile> openAudioFile(const std::string& path) = 0;

  // SpeechAnalyzer(modules:options:) with no options: an analyzer that feeds what it
  // is given to every module in the list. Cannot fail.
  virtual std::unique_ptr<SpeechAnalyzer> makeAnalyzer(
      const std::vector<std::shared_ptr<SpeechTranscriber>>& modules) = 0;
};

// The service this build ships: the Linux engines (defined in
// transcription/engines/host/pocketsphinx_service.cpp). Called once, by the program's entry.
std::unique_ptr<SpeechService> makePlatformSpeechService();

}  // namespace velloran
