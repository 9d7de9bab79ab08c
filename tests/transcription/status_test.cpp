// Locale resolution and every status report, through the program entry.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "scripted_speech_service.h"
#include "transcription/status.h"
#include "velloran_runner.h"
#include "named_cases.h"

namespace velloran::testing {
namespace {

using velloran::testing::PrintTo;  // cases print as their names

using LocaleAnswer = SpeechScript::LocaleAnswer;

// A value outside the named statuses, used to reach the "unknown" report.
constexpr auto kUnknownStatus = static_cast<AssetInventoryStatus>(7);

struct ReportCase {
  const char* name;
  bool available;
  LocaleAnswer localeAnswer;
  AssetInventoryStatus status;
  std::string document;  // for "status --locale en_us", resolved to "en-US" when resolved
};

class StatusReport : public ::testing::TestWithParam<ReportCase> {};

// Runs the command from its arguments to its output and compares the bytes exactly, so key order,
// spacing and the single final line break all count. An unavailable or unsupported language is
// still a successful report, with exit status 0 and nothing on standard error.
TEST_P(StatusReport, IsWrittenToStandardOutputWithStatusZero) {
  SpeechScript script;
  script.available = GetParam().available;
  script.localeAnswer = GetParam().localeAnswer;
  script.differentIdentifier = "en-US";
  // A single entry answers however many status queries the run makes, since the last one repeats.
  script.statuses = {GetParam().status};
  ScriptedSpeechService service(script);
  const RunOutcome outcome = runVelloran({"status", "--locale", "en_us"}, service);
  EXPECT_EQ(outcome.standardOutput, GetParam().document + "\n");
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 0);
}

// Reports A and B carry the requested "en_us", because no locale was resolved; A does so even
// though its script would answer "en-US". The C reports carry the service's answer, which is
// "en_us" again when it returns the same locale. A reason appears just in the three reports where
// supported is false, and installed is true only for the installed status: downloading assets
// count as available but not as installed.
INSTANTIATE_TEST_SUITE_P(
    Reports, StatusReport,
    ::testing::Values(
        ReportCase{"A_ServiceUnavailable", false, LocaleAnswer::different, AssetInventoryStatus::installed,
                   R"({"assetStatus":"unavailable","available":false,"installed":false,"locale":"en_us",)"
                   R"("reason":"Apple Speech is unavailable on this Mac.","supported":false})"},
        ReportCase{"B_NoSupportedEquivalent", true, LocaleAnswer::none, AssetInventoryStatus::installed,
                   R"({"assetStatus":"unsupported","available":false,"installed":false,"locale":"en_us",)"
                   R"("reason":"Apple Speech does not support the selected language on this Mac.","supported":false})"},
        ReportCase{"C1_AssetsUnsupported", true, LocaleAnswer::different, AssetInventoryStatus::unsupported,
                   R"({"assetStatus":"unsupported","available":false,"installed":false,"locale":"en-US",)"
                   R"("reason":"Apple Speech assets are unavailable for this language.","supported":false})"},
        ReportCase{"C2_AssetsSupported", true, LocaleAnswer::different, AssetInventoryStatus::supported,
                   R"({"assetStatus":"supported","available":true,"installed":false,"locale":"en-US","supported":true})"},
        ReportCase{"C3_AssetsDownloading", true, LocaleAnswer::different, AssetInventoryStatus::downloading,
                   R"({"assetStatus":"downloading","available":true,"installed":false,"locale":"en-US","supported":true})"},
        ReportCase{"C4_AssetsInstalled", true, LocaleAnswer::different, AssetInventoryStatus::installed,
                   R"({"assetStatus":"installed","available":true,"installed":true,"locale":"en-US","supported":true})"},
        ReportCase{"C5_AssetsInAnotherState", true, LocaleAnswer::different, kUnknownStatus,
                   R"({"assetStatus":"unknown","available":true,"installed":false,"locale":"en-US","supported":true})"},
        ReportCase{"C4_SameIdentifier", true, LocaleAnswer::same, AssetInventoryStatus::installed,
                   R"({"assetStatus":"installed","available":true,"installed":true,"locale":"en_us","supported":true})"}),
    [](const auto& info) { return std::string(info.param.name); });

// The exact call list shows that the run stops after the first availability check, and the report
// falls back to the locale that was asked for.
TEST(StatusPayload, UnavailableServiceIsNeverAskedForALocale) {
  SpeechScript script;
  script.available = false;
  ScriptedSpeechService service(script);
  const SpeechStatusPayload report = statusPayload(service, Locale{"de-DE"});
  EXPECT_EQ(report.locale, "de-DE");
  EXPECT_EQ(service.calls(), (std::vector<std::string>{"isAvailable"}));
}

TEST(StatusPayload, NoEquivalentMakesNoStatusQuery) {
  SpeechScript script;
  script.localeAnswer = LocaleAnswer::none;
  ScriptedSpeechService service(script);
  statusPayload(service, Locale{"tlh"});
  // Availability is asked twice before the locale. Comparing the whole list means that adding,
  // dropping or reordering a query fails this test, even if the report stays the same.
  EXPECT_EQ(service.calls(), (std::vector<std::string>{"isAvailable", "isAvailable", "supportedLocale(tlh)"}));
}

TEST(StatusPayload, QueriesTheStatusOfTheOneTranscriberAndReleasesIt) {
  ScriptedSpeechService service;
  statusPayload(service, Locale{"en-US"});
  // The 1 in "status(1)" is the number of modules passed, so the query covers just the transcriber
  // made for this locale.
  EXPECT_EQ(service.calls(), (std::vector<std::string>{"isAvailable", "isAvailable", "supportedLocale(en-US)",
                                                       "makeTranscriber(en-US)", "status(1)"}));
  ASSERT_EQ(service.transcribers().size(), 1u);
  // The service's list holds one share, so a count of 1 shows that statusPayload left no other
  // owner behind. Reading through the reference that transcribers() returns matters here, as a
  // copy of the pointer would raise the count to 2.
  EXPECT_EQ(service.transcribers()[0].use_count(), 1);  // only the service's record of it is left
}

// The script answers "fr" with "fr-FR", so a mix-up between requested and resolved locale would
// show. The resolved one has to appear both in the result and in the transcriber's settings.
TEST(ResolveTranscriber, AsksForTimeRangesAndNothingElse) {
  SpeechScript script;
  script.localeAnswer = LocaleAnswer::different;
  script.differentIdentifier = "fr-FR";
  ScriptedSpeechService service(script);
  const auto resolved = resolveTranscriber(service, Locale{"fr"});
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->locale, Locale{"fr-FR"});
  ASSERT_EQ(service.transcribers().size(), 1u);
  // Compares pointers, so the result must hold the very transcriber the service built, not an
  // equal one.
  EXPECT_EQ(resolved->transcriber, service.transcribers()[0]);
  const auto& settings = service.transcribers()[0]->settings();
  EXPECT_EQ(settings.locale, Locale{"fr-FR"});
  EXPECT_TRUE(settings.transcriptionOptions.empty());
  EXPECT_TRUE(settings.reportingOptions.empty());
  EXPECT_EQ(settings.attributeOptions, std::set<ResultAttributeOption>{ResultAttributeOption::audioTimeRange});
}

// Both causes give the same empty result, so callers cannot tell them apart from it. The call log
// and the transcriber list show how far each attempt got.
TEST(ResolveTranscriber, AbsentWhenUnavailableOrUnsupported) {
  SpeechScript unavailable;
  unavailable.available = false;
  ScriptedSpeechService unavailableService(unavailable);
  EXPECT_FALSE(resolveTranscriber(unavailableService, Locale{"en-US"}));
  EXPECT_EQ(unavailableService.calls(), (std::vector<std::string>{"isAvailable"}));

  SpeechScript unsupported;
  unsupported.localeAnswer = LocaleAnswer::none;
  ScriptedSpeechService unsupportedService(unsupported);
  EXPECT_FALSE(resolveTranscriber(unsupportedService, Locale{"en-US"}));
  // With no supported locale, the attempt has to end before a transcriber is built.
  EXPECT_TRUE(unsupportedService.transcribers().empty());
}

}  // namespace
}  // namespace velloran::testing
