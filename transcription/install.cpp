/*
 * Resolves the locale, installs what the service asks for, tries to reserve the language, then
 * judges success by a fresh status report alone.
 */
#include "transcription/install.h"

#include <exception>
#include <memory>
#include <optional>

#include "transcription/apple_speech_cli_error.h"
#include "transcription/status.h"

namespace velloran {

SpeechStatusPayload installAssets(SpeechService& service, const Locale& locale) {
  std::optional<ResolvedTranscriber> resolved = resolveTranscriber(service, locale);
  if (!resolved) {
    throw AppleSpeechCLIError::unavailable("Apple Speech is unavailable for " + locale.identifier + " on this Mac.");
  }
  // A null request skips the download and is no failure by itself; an exception from either call
  // goes to the caller unchanged.
  if (std::unique_ptr<AssetInstallationRequest> request = service.assetInstallationRequest({resolved->transcriber})) {
    request->downloadAndInstall();
  }
  try {
    service.reserve(resolved->locale);  // its answer is not relied on
  } catch (const std::exception&) {
    // A failed reservation changes nothing: the verdict rests on the report below.
  }
  // Must come after the install, or it would describe the earlier state.
  SpeechStatusPayload report = statusPayload(service, resolved->locale);
  if (!report.installed) {
    throw AppleSpeechCLIError::unavailable("Apple Speech finished preparing but the language asset is not installed.");
  }
  return report;
}

}  // namespace velloran
