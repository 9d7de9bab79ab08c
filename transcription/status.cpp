/*
 * Questions the speech service in a fixed order (availability, supported locale, module, asset
 * status) and stops at the first answer that settles the outcome. The report is built on the same
 * resolution step that transcribeFile uses, so both judge a language alike. No state is kept
 * between calls.
 */
#include "transcription/status.h"

#include <set>
#include <string>
#include <vector>

namespace velloran {
namespace {

std::string assetStatusWord(AssetInventoryStatus status) {
  switch (status) {
    case AssetInventoryStatus::unsupported: return "unsupported";
    case AssetInventoryStatus::supported: return "supported";
    case AssetInventoryStatus::downloading: return "downloading";
    case AssetInventoryStatus::installed: return "installed";
  }
  return "unknown";  // a case beyond the four known ones
}

}  // namespace

std::optional<ResolvedTranscriber> resolveTranscriber(SpeechService& service, const Locale& locale) {
  if (!service.isAvailable()) return std::nullopt;
  std::optional<Locale> resolved = service.supportedLocale(locale);
  if (!resolved) return std::nullopt;
  std::shared_ptr<SpeechTranscriber> transcriber =
      service.makeTranscriber(*resolved, {}, {}, {ResultAttributeOption::audioTimeRange});
  return ResolvedTranscriber{std::move(*resolved), std::move(transcriber)};
}

SpeechStatusPayload statusPayload(SpeechService& service, const Locale& locale) {
  // Asked here as well as in resolveTranscriber, whose nullopt does not tell an unavailable
  // service from an unsupported language; the two need different words and reasons.
  if (!service.isAvailable()) {
    return {false, false, false, locale.identifier, "unavailable", "Apple Speech is unavailable on this Mac."};
  }
  std::optional<ResolvedTranscriber> resolved = resolveTranscriber(service, locale);
  if (!resolved) {
    return {false,  false, false, locale.identifier, "unsupported",
            "Apple Speech does not support the selected language on this Mac."};
  }
  const AssetInventoryStatus status = service.status({resolved->transcriber});
  resolved->transcriber.reset();  // it served only for the status query

  // Only unsupported counts as unusable, so a status beyond the named ones, say 7, gives true,
  // true, false with the word "unknown" and no reason.
  const bool usable = status != AssetInventoryStatus::unsupported;
  SpeechStatusPayload report{usable, usable, status == AssetInventoryStatus::installed, resolved->locale.identifier,
                             assetStatusWord(status), std::nullopt};
  if (!usable) report.reason = "Apple Speech assets are unavailable for this language.";
  return report;
}

}  // namespace velloran
