// Transcribing a file: the checks before the file opens, the document, and how the
// collector thread runs alongside the analyzer.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "scripted_speech_service.h"
#include "transcription/apple_speech_cli_error.h"
#include "transcription/transcribe.h"
#include "velloran_runner.h"
#include "named_cases.h"

namespace velloran::testing {
namespace {

using velloran::testing::PrintTo;  // cases print as their names

// No --locale here, so tests that use this command take whatever locale the script answers with;
// installedScript() makes that en-US.
const std::vector<std::string> kTranscribe{"transcribe", "--input", "/audio/meeting.m4a"};

// The starting point for tests that must get past the locale and asset checks. Any requested
// locale resolves to en-US, and the fields left alone keep SpeechScript's defaults, which let a
// run go all the way through finalizing.
SpeechScript installedScript() {
  SpeechScript script;
  script.localeAnswer = SpeechScript::LocaleAnswer::different;
  script.differentIdentifier = "en-US";
  return script;
}

// Two separate causes, a service that is not available and a locale it does not support, must end
// in the same message and exit status.
TEST(Transcribe, UnservedLanguageFailsBeforeAnythingElse) {
  struct Case {
    bool available;
    SpeechScript::LocaleAnswer answer;
  };
  for (const Case& c : {Case{false, SpeechScript::LocaleAnswer::same}, Case{true, SpeechScript::LocaleAnswer::none}}) {
    SpeechScript script;
    script.available = c.available;
    script.localeAnswer = c.answer;
    ScriptedSpeechService service(script);
    const RunOutcome outcome = runVelloran({"transcribe", "--input", "a.wav", "--locale", "EN_us"}, service);
    EXPECT_EQ(outcome.standardOutput, "");
    // The message repeats the locale exactly as typed, EN_us, because there is no resolved locale
    // to name at this point.
    EXPECT_EQ(outcome.standardError, "{\"error\":\"Apple Speech is unavailable for EN_us on this Mac.\"}\n");
    EXPECT_EQ(outcome.exitStatus, 1);
    // Neither the asset status nor the audio file may be touched once the language is refused.
    EXPECT_FALSE(service.log().contains("status(1)"));
    EXPECT_FALSE(service.log().contains("openAudioFile(a.wav)"));
  }
}

// Each parameter is one status that must stop the run; only installed lets it go on.
class AssetsNotInstalled : public ::testing::TestWithParam<AssetInventoryStatus> {};

TEST_P(AssetsNotInstalled, FailNamingTheResolvedLocaleAndNeverOpenTheFile) {
  SpeechScript script = installedScript();
  script.statuses = {GetParam()};
  ScriptedSpeechService service(script);
  // Asks for "en" while the script resolves to "en-US", so the expected message shows which of the
  // two names is reported.
  const RunOutcome outcome = runVelloran({"transcribe", "--input", "/does/not/exist.wav", "--locale", "en"}, service);
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(outcome.standardError, "{\"error\":\"Apple Speech assets for en-US are not installed.\"}\n");
  EXPECT_EQ(outcome.exitStatus, 1);
  // Reserving comes after the status check, so a refused status must leave no reservation behind.
  EXPECT_FALSE(service.log().contains("reserve(en-US)"));
  EXPECT_FALSE(service.log().contains("openAudioFile(/does/not/exist.wav)"));
}

// The value cast from 4 is there so that the check has to accept installed alone, rather than
// reject a fixed list of statuses.
INSTANTIATE_TEST_SUITE_P(AnyStatusButInstalled, AssetsNotInstalled,
                         ::testing::Values(AssetInventoryStatus::supported, AssetInventoryStatus::downloading,
                                           AssetInventoryStatus::unsupported, static_cast<AssetInventoryStatus>(4)));

// The file is opened before the analyzer and the collector thread exist, so this failure leaves
// nothing to cancel or join.
TEST(Transcribe, FileThatDoesNotOpenStartsNoAnalyzerAndNoCollector) {
  SpeechScript script = installedScript();
  script.openFailure = "The audio file /audio/meeting.m4a could not be opened.";
  ScriptedSpeechService service(script);
  const RunOutcome outcome = runVelloran(kTranscribe, service);
  // The JSON writer escapes each slash, so /audio appears as \/audio in the output; the doubled
  // backslash is only C++ quoting.
  EXPECT_EQ(outcome.standardError, "{\"error\":\"The audio file \\/audio\\/meeting.m4a could not be opened.\"}\n");
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_FALSE(service.log().contains("makeAnalyzer(1)"));
  EXPECT_FALSE(service.log().contains("results.next"));
}

TEST(Transcribe, NoFinalResultGivesTheEmptyDocument) {
  SpeechScript script = installedScript();
  // Two results that must add nothing: "hel" is not final (the last argument is false), and the
  // final one is empty once its white space is trimmed. Having no speech is still a success with
  // exit status 0.
  script.stream = {StreamItem::of(makeResult({{"hel", std::nullopt}}, timeRange(0, 0.2), false)),
                   StreamItem::of(finalText(" \n\t", timeRange(0, 0.5)))};
  ScriptedSpeechService service(script);
  const RunOutcome outcome = runVelloran(kTranscribe, service);
  EXPECT_EQ(outcome.standardOutput, "{\"segments\":[],\"text\":\"\"}\n");
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 0);
}

TEST(Transcribe, OneSegmentDocumentByteForByte) {
  SpeechScript script = installedScript();
  // timeRange takes a start and a duration in seconds, not an end. The segment runs from 0.32 to
  // 0.32 + 1.16 = 1.48, giving 320 and 1480 ms; the token runs from 0.34 to 0.34 + 1.12 = 1.46,
  // giving 340 and 1460 ms.
  script.stream = {StreamItem::of(makeResult({{"Hello", timeRange(0.34, 1.12)}}, timeRange(0.32, 1.16)))};
  ScriptedSpeechService service(script);
  const RunOutcome outcome = runVelloran(kTranscribe, service);
  // Compared as raw bytes, so key order counts: keys are in alphabetical order at each level,
  // without spaces, and one newline ends the document.
  EXPECT_EQ(outcome.standardOutput,
            R"({"segments":[{"endMs":1480,"startMs":320,"text":"Hello","tokens":[{"endMs":1460,"startMs":340,)"
            R"("text":"Hello"}]}],"text":"Hello"})"
            "\n");
  EXPECT_EQ(outcome.exitStatus, 0);
}

TEST(Transcribe, JoinsSegmentTextsInTimeOrderWithSingleSpaces) {
  SpeechScript script = installedScript();
  // The results arrive with starts 4, 0 and 2, so the output is right only if segments are sorted
  // by time. " second " loses its outer spaces, while the double space inside "third  one" must
  // survive.
  script.stream = {StreamItem::of(finalText("third  one", timeRange(4, 1))),
                   StreamItem::of(finalText("first", timeRange(0, 1))),
                   StreamItem::of(finalText(" second ", timeRange(2, 1)))};
  ScriptedSpeechService service(script);
  // Calls transcribeFile directly, without the command line, to compare the payload's fields
  // instead of its JSON.
  const SpeechTranscriptionPayload payload = transcribeFile(service, "a.wav", Locale{"en-US"});
  EXPECT_EQ(payload.text, "first second third  one");
  // An ASSERT, because the lines below index the segments and must not run on a shorter vector.
  ASSERT_EQ(payload.segments.size(), 3u);
  EXPECT_EQ(payload.segments[0], (SpeechSegmentPayload{"first", 0, 1000, {}}));
  EXPECT_EQ(payload.segments[1], (SpeechSegmentPayload{"second", 2000, 3000, {}}));
  EXPECT_EQ(payload.segments[2], (SpeechSegmentPayload{"third  one", 4000, 5000, {}}));
}

TEST(Transcribe, FinalizesThroughTheLastSampleTime) {
  SpeechScript script = installedScript();
  // 160123/16000 is 10.0076875 seconds, which is not a whole number of milliseconds. The time must
  // reach finalizeAndFinish as the exact fraction; rounding on the way would change the logged
  // call.
  script.lastSampleTime = CMTimeMake(160123, 16000);
  ScriptedSpeechService service(script);
  transcribeFile(service, "a.wav", Locale{"en-US"});
  EXPECT_TRUE(service.log().contains("finalizeAndFinish(160123/16000)"));
  EXPECT_FALSE(service.log().contains("cancelAndFinishNow"));
}

TEST(Transcribe, NoLastSampleTimeFinishesAtOnceAndKeepsFinalResults) {
  SpeechScript script = installedScript();
  // With no last sample time there is nothing to finalize through, so the analyzer is ended with
  // cancelAndFinishNow instead. Results that were already final still belong in the document.
  script.lastSampleTime = std::nullopt;
  script.stream = {StreamItem::of(finalText("kept", timeRange(0, 1)))};
  ScriptedSpeechService service(script);
  const SpeechTranscriptionPayload payload = transcribeFile(service, "a.wav", Locale{"en-US"});
  EXPECT_EQ(payload.text, "kept");
  EXPECT_TRUE(service.log().contains("cancelAndFinishNow"));
  EXPECT_EQ(service.log().count("cancelAndFinishNow"), 1u);
  // rfind with position 0 matches only at the start of the string, so this rules out
  // finalizeAndFinish whatever time it was given.
  for (const std::string& call : service.calls()) EXPECT_EQ(call.rfind("finalizeAndFinish", 0), std::string::npos);
}

TEST(Transcribe, FailedReservationDoesNotStopIt) {
  SpeechScript script = installedScript();
  // A refused reservation is not an error for the caller: the document is written in full and the
  // exit status stays 0.
  script.reserveFailure = "Reservation refused.";
  script.stream = {StreamItem::of(finalText("still here", timeRange(0, 1)))};
  ScriptedSpeechService service(script);
  const RunOutcome outcome = runVelloran(kTranscribe, service);
  EXPECT_EQ(outcome.standardOutput, "{\"segments\":[{\"endMs\":1000,\"startMs\":0,\"text\":\"still here\",\"tokens\":[]}],"
                                    "\"text\":\"still here\"}\n");
  EXPECT_EQ(outcome.exitStatus, 0);
}

TEST(Transcribe, CallsTheServiceInOrder) {
  ScriptedSpeechService service(installedScript());
  // The caller's "en" appears only in the supportedLocale call; the later steps work with the
  // resolved en-US.
  transcribeFile(service, "a.wav", Locale{"en"});
  std::vector<std::string> calls;
  for (const std::string& call : service.calls()) {
    if (call.rfind("results.", 0) != 0) calls.push_back(call);  // the collector's calls interleave freely
  }
  // The order carries the rules the other tests rely on: locale before assets, assets before the
  // reservation, the reservation before the file, and the file before the analyzer. The closing
  // 48000/16000 is the script's default last sample time, 3 seconds.
  EXPECT_EQ(calls, (std::vector<std::string>{"isAvailable", "supportedLocale(en)", "makeTranscriber(en-US)",
                                             "status(1)", "reserve(en-US)", "openAudioFile(a.wav)", "makeAnalyzer(1)",
                                             "analyzeSequence", "finalizeAndFinish(48000/16000)"}));
}

// ---------------------------------------------------------------------------
// The collector thread

TEST(TranscribeConcurrency, CollectorReadsWhileTheFileIsFed) {
  SpeechScript script = installedScript();
  // Makes the scripted feeding depend on a collector that is already reading. Code that fed the
  // whole file first and read the results afterwards could not produce the log entry checked
  // below.
  script.feedWaitsForCollector = true;
  ScriptedSpeechService service(script);
  transcribeFile(service, "a.wav", Locale{"en-US"});
  EXPECT_TRUE(service.log().contains("analyzeSequence: collector reading"));
  // Started only once the analyzer exists.
  EXPECT_LT(service.log().indexOf("makeAnalyzer(1)"), service.log().indexOf("results.next"));
}

// One way for the analyzer to fail, combined with one way for the result stream to behave. In each
// combination the analyzer's error must be the one reported.
struct AnalyzerFailureCase {
  const char* name;
  bool analysisFails;   // else finalizing fails
  // Whether the stream ends with an error of its own when it is cancelled; that error must not
  // replace the analyzer's.
  bool cancelledStreamFails;
  bool streamFailsToo;  // the stream had failed before the analyzer did
};

class AnalyzerFailure : public ::testing::TestWithParam<AnalyzerFailureCase> {};

TEST_P(AnalyzerFailure, CancelsAndJoinsTheCollectorAndReportsTheAnalyzersError) {
  const AnalyzerFailureCase& c = GetParam();
  SpeechScript script = installedScript();
  // Both branches use the same message, so the expectations below hold for either point of
  // failure.
  if (c.analysisFails) script.analysisFailure = "Decoding /audio/meeting.m4a failed.";
  else script.finalizeFailure = "Decoding /audio/meeting.m4a failed.";
  script.cancelledStreamFails = c.cancelledStreamFails;
  // A final result that was collected before the failure must not reach standard output: a failed
  // run prints no partial document.
  script.stream = {StreamItem::of(finalText("collected, then dropped", timeRange(0, 1)))};
  if (c.streamFailsToo) script.stream.push_back(StreamItem::failing("The stream broke."));
  ScriptedSpeechService service(script);

  const RunOutcome outcome = runVelloran(kTranscribe, service);
  // A marker put in the log after the call, so that the collector's last entries can be compared
  // with the moment of return.
  service.log().record("returned");

  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(outcome.standardError, "{\"error\":\"Decoding \\/audio\\/meeting.m4a failed.\"}\n");
  EXPECT_EQ(outcome.exitStatus, 1);
  ASSERT_EQ(service.transcribers().size(), 1u);
  // No reader may remain once the call has returned; a collector still running would be using a
  // transcriber and service that the test is about to destroy.
  EXPECT_EQ(service.transcribers()[0]->activeReaders(), 0);
  // A stream that failed by itself has already ended the collector, so no cancellation can be
  // expected in those cases.
  if (!c.streamFailsToo) {
    // The collector was waiting for more when it was cancelled, and ended before the call returned.
    EXPECT_LT(service.log().indexOf("results.cancelled"), service.log().indexOf("returned"));
  }
  // The failure path cancels the collector but does not also ask the analyzer to finish; that call
  // belongs to a run without a last sample time.
  EXPECT_FALSE(service.log().contains("cancelAndFinishNow"));
  // Finalizing must be skipped when feeding failed. In the other cases finalizing is the very call
  // that fails, so it does appear in the log.
  if (c.analysisFails) {
    for (const std::string& call : service.calls()) EXPECT_EQ(call.rfind("finalizeAndFinish", 0), std::string::npos);
  }
}

// Both failure points are crossed with three stream behaviours: ending normally when cancelled,
// failing when cancelled, and having failed before. The last two are not combined, because a
// stream that has already failed is not waiting to be cancelled.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyzerFailure,
    ::testing::Values(AnalyzerFailureCase{"FeedingFails", true, false, false},
                      AnalyzerFailureCase{"FeedingFailsCancelledStreamFails", true, true, false},
                      AnalyzerFailureCase{"FeedingFailsAfterStreamFailed", true, false, true},
                      AnalyzerFailureCase{"FinalizingFails", false, false, false},
                      AnalyzerFailureCase{"FinalizingFailsCancelledStreamFails", false, true, false},
                      AnalyzerFailureCase{"FinalizingFailsAfterStreamFailed", false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TranscribeConcurrency, StreamFailureSurfacesOnlyOnceAnalysisHasEnded) {
  SpeechScript script = installedScript();
  // The stream breaks after two good results while the analyzer itself has no failure, so this
  // error is the only one to report.
  script.stream = {StreamItem::of(finalText("one", timeRange(0, 1))), StreamItem::of(finalText("two", timeRange(1, 1))),
                   StreamItem::failing("The recognizer stopped unexpectedly.")};
  ScriptedSpeechService service(script);
  try {
    transcribeFile(service, "a.wav", Locale{"en-US"});
    // Reached only if nothing was thrown; without it, a swallowed stream error would pass
    // unnoticed.
    FAIL() << "no error";
  } catch (const SpeechServiceError& error) {
    EXPECT_STREQ(error.what(), "The recognizer stopped unexpectedly.");
  }
  // The analyzer is still finalized although the stream broke, so the collector's error is held
  // back until analysis is over. The stream ended by itself, hence no cancellation.
  EXPECT_TRUE(service.log().contains("finalizeAndFinish(48000/16000)"));
  EXPECT_FALSE(service.log().contains("results.cancelled"));
}

TEST(Transcribe, UnavailableErrorCarriesItsCase) {
  SpeechScript script;
  script.available = false;
  ScriptedSpeechService service(script);
  try {
    transcribeFile(service, "a.wav", Locale{"en-US"});
    FAIL() << "no error";
  } catch (const AppleSpeechCLIError& error) {
    // Checks the error's case rather than its text, so that callers in C++ can tell the cause
    // without parsing the message.
    EXPECT_EQ(error.errorCase(), AppleSpeechCLIError::Case::unavailable);
  }
}

}  // namespace
}  // namespace velloran::testing
