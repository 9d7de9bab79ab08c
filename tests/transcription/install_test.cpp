// Installing a language's assets, through the program entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_speech_service.h"
#include "velloran_runner.h"

namespace velloran::testing {
namespace {

// The whole of standard output is compared with this, so key order and the closing line feed count
// too.
const std::string kInstalledReport =
    R"({"assetStatus":"installed","available":true,"installed":true,"locale":"en-US","supported":true})"
    "\n";
const std::string kNotInstalledDocument =
    R"({"error":"Apple Speech finished preparing but the language asset is not installed."})"
    "\n";

// Without an installation request there is nothing to download, but the locale is still reserved
// and the status still queried, and the command succeeds.
TEST(Install, NothingToDownloadStillReservesAndReports) {
  ScriptedSpeechService service;  // no request, assets installed
  const RunOutcome outcome = runVelloran({"install"}, service);
  EXPECT_EQ(outcome.standardOutput, kInstalledReport);
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_FALSE(service.log().contains("downloadAndInstall"));
  EXPECT_TRUE(service.log().contains("reserve(en-US)"));
  EXPECT_TRUE(service.log().contains("status(1)"));
}

// The service answers "en_us" with "en-US", and from then on every call and the report use the
// answer, not what was typed.
TEST(Install, DownloadsThenReservesThenReportsOnTheResolvedLocale) {
  SpeechScript script;
  script.installationRequestPresent = true;
  script.localeAnswer = SpeechScript::LocaleAnswer::different;
  script.differentIdentifier = "en-US";
  ScriptedSpeechService service(script);
  const RunOutcome outcome = runVelloran({"install", "--locale", "en_us"}, service);
  EXPECT_EQ(outcome.standardOutput, kInstalledReport);  // the resolved identifier
  EXPECT_EQ(outcome.exitStatus, 0);
  // The exact order matters: download, then reserve, then a report that starts from scratch. After
  // `reserve` availability is asked again, the resolved locale is looked up once more and a new
  // transcriber is made before the single status query.
  EXPECT_EQ(service.calls(),
            (std::vector<std::string>{"isMacOS26OrNewer", "isAvailable", "supportedLocale(en_us)",
                                      "makeTranscriber(en-US)", "assetInstallationRequest(1)", "downloadAndInstall",
                                      "reserve(en-US)", "isAvailable", "isAvailable", "supportedLocale(en-US)",
                                      "makeTranscriber(en-US)", "status(1)"}));
}

TEST(Install, FailedOrRefusedReservationChangesNothing) {
  // Covers both ways a reservation can go wrong: an error raised by the service and a plain answer
  // of false. Neither changes the report or the exit status.
  for (bool fails : {true, false}) {
    SpeechScript script;
    script.installationRequestPresent = true;
    script.reserveAnswer = false;
    if (fails) script.reserveFailure = "The locale could not be reserved.";
    ScriptedSpeechService service(script);
    const RunOutcome outcome = runVelloran({"install"}, service);
    EXPECT_EQ(outcome.standardOutput, kInstalledReport) << "reservation fails: " << fails;
    EXPECT_EQ(outcome.exitStatus, 0);
  }
}

// The first step towards the assets fails, so the command ends there: the error goes to standard
// error, standard output stays empty, and neither download, reservation nor status query follows.
TEST(Install, RequestThatCannotBeObtainedFailsWithItsErrorAndNothingFollows) {
  SpeechScript script;
  script.installationRequestFailure = "The asset catalog could not be reached.";
  ScriptedSpeechService service(script);
  const RunOutcome outcome = runVelloran({"install"}, service);
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(outcome.standardError, "{\"error\":\"The asset catalog could not be reached.\"}\n");
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_FALSE(service.log().contains("downloadAndInstall"));
  EXPECT_FALSE(service.log().contains("reserve(en-US)"));
  EXPECT_FALSE(service.log().contains("status(1)"));
}

// A failed download ends the command before the reservation, so no locale is reserved for assets
// that did not arrive.
TEST(Install, FailedDownloadFailsWithItsErrorAndReservesNothing) {
  SpeechScript script;
  script.installationRequestPresent = true;
  script.downloadFailure = "The download of en-US/model was interrupted.";
  ScriptedSpeechService service(script);
  const RunOutcome outcome = runVelloran({"install"}, service);
  EXPECT_EQ(outcome.standardOutput, "");
  // The slash in the message comes out as \/ because the JSON writer escapes it.
  EXPECT_EQ(outcome.standardError, "{\"error\":\"The download of en-US\\/model was interrupted.\"}\n");
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_FALSE(service.log().contains("reserve(en-US)"));
  EXPECT_FALSE(service.log().contains("status(1)"));
}

// The parameter is the asset status the service gives once the download is over.
class InstallVerdict : public ::testing::TestWithParam<AssetInventoryStatus> {};

// The download reports success in each case, yet the command fails unless the status query
// afterwards says installed. No partial report is left on standard output.
TEST_P(InstallVerdict, RestsOnTheFreshReportAlone) {
  SpeechScript script;
  script.installationRequestPresent = true;  // the download itself succeeds
  script.statuses = {GetParam()};
  ScriptedSpeechService service(script);
  const RunOutcome outcome = runVelloran({"install"}, service);
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(outcome.standardError, kNotInstalledDocument);
  EXPECT_EQ(outcome.exitStatus, 1);
}

// The last value is a raw number cast to the enum: a status the program may not know must count as
// not installed.
INSTANTIATE_TEST_SUITE_P(NotInstalledAfterwards, InstallVerdict,
                         ::testing::Values(AssetInventoryStatus::supported, AssetInventoryStatus::downloading,
                                           AssetInventoryStatus::unsupported, static_cast<AssetInventoryStatus>(9)));

TEST(Install, SeesTheStatusThatFollowsTheDownload) {
  SpeechScript script;
  script.installationRequestPresent = true;
  // Only one status query is made, after the download: it gets the first answer.
  script.statuses = {AssetInventoryStatus::installed, AssetInventoryStatus::supported};
  ScriptedSpeechService service(script);
  EXPECT_EQ(runVelloran({"install"}, service).standardOutput, kInstalledReport);
  // The scripted answers are used up in order. A query made before the download would take
  // `installed` and leave `supported` for the report, so both the output and this count would
  // change.
  EXPECT_EQ(service.log().count("status(1)"), 1u);
}

TEST(Install, UnservedLanguageFailsBeforeTheAssetInventory) {
  struct Case {
    bool available;
    SpeechScript::LocaleAnswer answer;
  };
  // Two causes lead to the same error: speech is unavailable altogether, or it is available but no
  // supported locale matches.
  for (const Case& c : {Case{false, SpeechScript::LocaleAnswer::same}, Case{true, SpeechScript::LocaleAnswer::none}}) {
    SpeechScript script;
    script.available = c.available;
    script.localeAnswer = c.answer;
    ScriptedSpeechService service(script);
    const RunOutcome outcome = runVelloran({"install", "--locale", "fr_FR"}, service);
    EXPECT_EQ(outcome.standardOutput, "");
    // The message names the locale as it was typed, fr_FR, since no resolved identifier is at hand
    // in either case.
    EXPECT_EQ(outcome.standardError, "{\"error\":\"Apple Speech is unavailable for fr_FR on this Mac.\"}\n");
    EXPECT_EQ(outcome.exitStatus, 1);
    // The command stops at the language check, so nothing is requested, reserved or queried for a
    // language that cannot be served.
    EXPECT_FALSE(service.log().contains("assetInstallationRequest(1)"));
    EXPECT_FALSE(service.log().contains("reserve(fr_FR)"));
    EXPECT_FALSE(service.log().contains("status(1)"));
  }
}

}  // namespace
}  // namespace velloran::testing
