// A speech service that is never available: every status report says so, and every
// command that needs the service fails with the unavailability message.
#include "transcription/speech_service.h"

namespace velloran {
namespace {

// Questions get a plain negative answer, while the calls that must hand back an object throw
// SpeechServiceError, so no caller ever receives a null pointer from this service.
class UnavailableService final : public SpeechService {
 public:
  // The one positive answer: a caller that checks both questions finds the cause in isAvailable,
  // not in the system's age.
  bool isMacOS26OrNewer() override { return true; }
  bool isAvailable() override { return false; }
  std::optional<Locale> supportedLocale(const Locale&) override { return std::nullopt; }
  std::shared_ptr<SpeechTranscriber> makeTranscriber(const Locale&, const std::set<TranscriptionOption>&,
                                                     const std::set<ReportingOption>&,
                                                     const std::set<ResultAttributeOption>&) override {
    throw SpeechServiceError("The speech service is not available.");
  }
  AssetInventoryStatus status(const std::vector<std::shared_ptr<SpeechTranscriber>>&) override {
    return AssetInventoryStatus::unsupported;
  }
  std::unique_ptr<AssetInstallationRequest> assetInstallationRequest(
      const std::vector<std::shared_ptr<SpeechTranscriber>>&) override {
    throw SpeechServiceError("The speech service is not available.");
  }
  // Refuses without throwing; installAssets ignores this answer, though its run would already have
  // ended at an earlier step.
  bool reserve(const Locale&) override { return false; }
  std::unique_ptr<AudioFile> openAudioFile(const std::string&) override {
    throw SpeechServiceError("The speech service is not available.");
  }
  std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const std::vector<std::shared_ptr<SpeechTranscriber>>&) override {
    throw SpeechServiceError("The speech service is not available.");
  }
};

}  // namespace

// The class is local to this file, so this is the way to obtain one. Each call makes a new object
// that the caller owns.
std::unique_ptr<SpeechService> makePlatformSpeechService() { return std::make_unique<UnavailableService>(); }

}  // namespace velloran
