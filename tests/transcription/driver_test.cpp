// The command line of Velloran, driven through the program entry.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "scripted_speech_service.h"
#include "transcription/apple_speech_cli_error.h"
#include "transcription/driver.h"
#include "velloran_runner.h"
#include "named_cases.h"

namespace velloran::testing {
namespace {

using velloran::testing::PrintTo;  // cases print as their names

using Args = std::vector<std::string>;

// Compared with the whole of standard error, so the newline at the end counts and any further
// output fails the test. An empty argument list gives it on older and current systems alike.
const std::string kUsageDocument =
    "{\"error\":\"Usage: Velloran <status|install|transcribe> [--locale en-US] [--input path]\"}\n";
// On an older system every command word but status in the cases below ends in this document, a
// mistyped one included, because the version test comes before the command word is judged.
const std::string kRequiresMacOS26Document = "{\"error\":\"Apple Speech requires macOS 26 or newer.\"}\n";
// Expected when --input is absent, stands last without a value, has an empty value, or is joined
// to its value with an equals sign.
const std::string kRequiresInputDocument = "{\"error\":\"transcribe requires --input <audio path>.\"}\n";

// Puts the locale into the JSON as it stands, without escaping, so a caller must pass text that is
// already escaped: for the argument EN_us/x it passes EN_us\/x.
std::string unsupportedSystemReport(const std::string& locale) {
  return "{\"assetStatus\":\"unsupported_os\",\"available\":false,\"installed\":false,\"locale\":\"" + locale +
         "\",\"reason\":\"Apple Speech requires macOS 26 or newer.\",\"supported\":false}\n";
}

// ---------------------------------------------------------------------------
// Option lookup

struct ValueCase {
  // Becomes part of the GoogleTest test name, so it must be unique within its instantiation and
  // hold no spaces or punctuation such as dashes.
  const char* name;
  // Starts with the command word; the program's own name is not in the list.
  Args arguments;
  const char* key;
  // std::nullopt means that no value was found, which differs from a value that is the empty
  // string.
  std::optional<std::string> expected;
};

class OptionValue : public ::testing::TestWithParam<ValueCase> {};

// Calls the lookup directly, with no service or run around it. Both sides are optionals, so an
// empty string where std::nullopt is expected fails.
TEST_P(OptionValue, FindsTheElementAfterTheFirstEqualKey) {
  EXPECT_EQ(VelloranCLI::value(GetParam().key, GetParam().arguments), GetParam().expected);
}

// The lookup knows nothing of which words are keys or commands. In FirstKeyLastLaterIgnored the
// first --locale is element 1, so element 2, "x", is the value, and the --locale at element 3 with
// nothing after it does not matter; a search from the end would find no value. In
// ValueIsAnotherKey the element after the key is taken although it looks like a key itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionValue,
    ::testing::Values(
        ValueCase{"Absent", {"status"}, "--locale", std::nullopt},
        ValueCase{"EmptyList", {}, "--locale", std::nullopt},
        ValueCase{"Present", {"status", "--locale", "fr-FR"}, "--locale", "fr-FR"},
        ValueCase{"KeyLast", {"status", "--locale"}, "--locale", std::nullopt},
        ValueCase{"FirstKeyWins", {"status", "--locale", "fr-FR", "--locale", "de-DE"}, "--locale", "fr-FR"},
        ValueCase{"FirstKeyLastLaterIgnored", {"status", "--locale", "x", "--locale"}, "--locale", "x"},
        ValueCase{"ValueIsAnotherKey", {"status", "--locale", "--input"}, "--locale", "--input"},
        ValueCase{"EmptyValue", {"status", "--locale", ""}, "--locale", ""},
        ValueCase{"CommandWordPositionCounts", {"--locale", "fr-FR"}, "--locale", "fr-FR"},
        ValueCase{"JoinedWithEqualsIsNotTheKey", {"status", "--locale=fr-FR"}, "--locale", std::nullopt},
        ValueCase{"CaseSensitive", {"status", "--LOCALE", "fr-FR"}, "--locale", std::nullopt},
        ValueCase{"InputKeyLast", {"transcribe", "--input"}, "--input", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Runs of the driver

struct RunCase {
  // The same name may stand in both tables below, as NoArguments does, because the instantiation's
  // prefix keeps the full test names apart.
  const char* name;
  bool macOS26OrNewer;
  Args arguments;
  // The full text of the stream, not a part of it. In each row one of the two streams is empty: a
  // report goes to standard output with status 0, an error to standard error with status 1.
  std::string standardOutput;
  std::string standardError;
  int exitStatus;
};

class DriverRun : public ::testing::TestWithParam<RunCase> {};

// Each case builds its own script and service, so nothing recorded or set in one run reaches
// another. Only the version answer is scripted; the rest of the script keeps its defaults.
TEST_P(DriverRun, WritesOneDocumentAndExits) {
  SpeechScript script;
  script.macOS26OrNewer = GetParam().macOS26OrNewer;
  ScriptedSpeechService service(script);
  const RunOutcome outcome = runVelloran(GetParam().arguments, service);
  EXPECT_EQ(outcome.standardOutput, GetParam().standardOutput);
  EXPECT_EQ(outcome.standardError, GetParam().standardError);
  EXPECT_EQ(outcome.exitStatus, GetParam().exitStatus);
}

// These rows fix the order of the checks: an empty list fails first, then the version decides,
// before the command word or --input is looked at. So "foo" and a transcribe without input both
// give the version error here, while status still succeeds with a report. StatusDefaultLocale
// spells its report out instead of using unsupportedSystemReport, which ties the helper's text to
// a literal.
INSTANTIATE_TEST_SUITE_P(
    OlderSystem, DriverRun,
    ::testing::Values(
        RunCase{"NoArguments", false, {}, "", kUsageDocument, 1},
        RunCase{"StatusDefaultLocale", false, {"status"},
                R"({"assetStatus":"unsupported_os","available":false,"installed":false,"locale":"en-US",)"
                R"("reason":"Apple Speech requires macOS 26 or newer.","supported":false})"
                "\n",
                "", 0},
        RunCase{"StatusGivenLocale", false, {"status", "--locale", "xx"}, unsupportedSystemReport("xx"), "", 0},
        RunCase{"StatusEmptyLocale", false, {"status", "--locale", ""}, unsupportedSystemReport(""), "", 0},
        RunCase{"StatusLocaleKeyLast", false, {"status", "--locale"}, unsupportedSystemReport("en-US"), "", 0},
        RunCase{"StatusFirstLocaleWins", false, {"status", "--locale", "fr-FR", "--locale", "de-DE"},
                unsupportedSystemReport("fr-FR"), "", 0},
        RunCase{"StatusLocaleIsAKey", false, {"status", "--locale", "--input"}, unsupportedSystemReport("--input"), "", 0},
        RunCase{"StatusLocaleJoinedWithEquals", false, {"status", "--locale=fr-FR"}, unsupportedSystemReport("en-US"),
                "", 0},
        // The report's locale is the text as typed: a slash comes out escaped, nothing is normalized.
        RunCase{"StatusLocaleTextVerbatim", false, {"status", "--locale", "EN_us/x"},
                unsupportedSystemReport("EN_us\\/x"), "", 0},
        RunCase{"Install", false, {"install"}, "", kRequiresMacOS26Document, 1},
        RunCase{"TranscribeWithoutInput", false, {"transcribe"}, "", kRequiresMacOS26Document, 1},
        RunCase{"TranscribeWithInput", false, {"transcribe", "--input", "a.wav"}, "", kRequiresMacOS26Document, 1},
        RunCase{"MistypedCommand", false, {"foo"}, "", kRequiresMacOS26Document, 1},
        RunCase{"OptionAsCommandWord", false, {"--locale", "fr-FR"}, "", kRequiresMacOS26Document, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// With the version test passed, the command word is judged, by exact case, and then transcribe's
// input. EmptyCommandWord has one element, so it is an unknown command and not the usage error.
// TranscribeEmptyInput is refused although the lookup does return the empty string. The word a/"b
// comes out as a\/\"b, since the document escapes both the slash and the quote.
INSTANTIATE_TEST_SUITE_P(
    CurrentSystem, DriverRun,
    ::testing::Values(
        RunCase{"NoArguments", true, {}, "", kUsageDocument, 1},
        RunCase{"UnknownCommand", true, {"foo"}, "", "{\"error\":\"Unknown command: foo\"}\n", 1},
        RunCase{"UpperCaseCommand", true, {"STATUS"}, "", "{\"error\":\"Unknown command: STATUS\"}\n", 1},
        RunCase{"CapitalizedCommand", true, {"Status"}, "", "{\"error\":\"Unknown command: Status\"}\n", 1},
        RunCase{"HelpIsNoOption", true, {"--help"}, "", "{\"error\":\"Unknown command: --help\"}\n", 1},
        RunCase{"ShortHelpIsNoOption", true, {"-h"}, "", "{\"error\":\"Unknown command: -h\"}\n", 1},
        RunCase{"OptionAsCommandWord", true, {"--locale", "fr-FR"}, "", "{\"error\":\"Unknown command: --locale\"}\n", 1},
        RunCase{"CommandWordWithSlashAndQuote", true, {"a/\"b"}, "", "{\"error\":\"Unknown command: a\\/\\\"b\"}\n", 1},
        RunCase{"EmptyCommandWord", true, {""}, "", "{\"error\":\"Unknown command: \"}\n", 1},
        RunCase{"TranscribeAlone", true, {"transcribe"}, "", kRequiresInputDocument, 1},
        RunCase{"TranscribeInputKeyLast", true, {"transcribe", "--input"}, "", kRequiresInputDocument, 1},
        RunCase{"TranscribeEmptyInput", true, {"transcribe", "--input", ""}, "", kRequiresInputDocument, 1},
        RunCase{"TranscribeInputJoinedWithEquals", true, {"transcribe", "--input=a.wav"}, "", kRequiresInputDocument,
                1}),
    [](const auto& info) { return std::string(info.param.name); });

// The exact list fails on a second version test as well as on any other call, so the report's
// locale cannot have been matched against the service's locales.
TEST(Driver, OlderSystemStatusAsksTheServiceNothingButTheVersion) {
  SpeechScript script;
  script.macOS26OrNewer = false;
  ScriptedSpeechService service(script);
  runVelloran({"status", "--locale", "fr-FR"}, service);
  EXPECT_EQ(service.calls(), (std::vector<std::string>{"isMacOS26OrNewer"}));
}

// Because the service is not even asked for the version, the usage error cannot depend on the
// system.
TEST(Driver, EmptyArgumentListFailsBeforeTheVersionTest) {
  ScriptedSpeechService service;
  runVelloran({}, service);
  EXPECT_TRUE(service.calls().empty());
}

// The service's default script stands for a current system, otherwise the version error would come
// first. A locale is given, yet supportedLocale is not called: the input is checked before the
// locale is looked up.
TEST(Driver, MissingInputFailsWithoutAskingTheService) {
  ScriptedSpeechService service;
  const RunOutcome outcome = runVelloran({"transcribe", "--locale", "fr-FR"}, service);
  EXPECT_EQ(outcome.standardError, kRequiresInputDocument);
  EXPECT_EQ(service.calls(), (std::vector<std::string>{"isMacOS26OrNewer"}));
}

// One element serves twice. The value of --input is element 2, "--locale", and the lookup of
// --locale then finds that same element and takes element 3, "fr-FR".
TEST(Driver, InputPathGoesOnUnchangedEvenWhenItLooksLikeAKey) {
  ScriptedSpeechService service;
  const RunOutcome outcome = runVelloran({"transcribe", "--input", "--locale", "fr-FR"}, service);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_TRUE(service.log().contains("supportedLocale(fr-FR)"));
  EXPECT_TRUE(service.log().contains("openAudioFile(--locale)"));
}

// The spaces at both ends must reach openAudioFile, and the missing folder must not stop the run
// before that call; whether a path can be opened is for the service to say.
TEST(Driver, InputPathIsNeitherTrimmedNorChecked) {
  ScriptedSpeechService service;
  runVelloran({"transcribe", "--input", " /no such/dir/a.wav "}, service);
  EXPECT_TRUE(service.log().contains("openAudioFile( /no such/dir/a.wav )"));
}

// The script offers an installation request so that there is something to download; the logged
// download then shows that install went through despite the extra words.
TEST(Driver, ExtraWordsAfterInstallAreIgnored) {
  SpeechScript script;
  script.installationRequestPresent = true;
  ScriptedSpeechService service(script);
  const RunOutcome outcome = runVelloran({"install", "now", "please", "--verbose"}, service);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_TRUE(service.log().contains("downloadAndInstall"));
  EXPECT_EQ(outcome.standardError, "");
}

// The wording stays as the service gave it, and only JSON escaping is added: the quotes and
// slashes gain a backslash, the apostrophe does not. Standard output must stay empty, so a failed
// run leaves no partial document there.
TEST(Driver, PlatformErrorDescriptionIsShownUnchanged) {
  SpeechScript script;
  script.openFailure = "The file \"/tmp/missing file.wav\" couldn't be opened: No such file or directory.";
  ScriptedSpeechService service(script);
  const RunOutcome outcome = runVelloran({"transcribe", "--input", "/tmp/missing file.wav"}, service);
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(outcome.standardError,
            "{\"error\":\"The file \\\"\\/tmp\\/missing file.wav\\\" couldn't be opened: No such file or "
            "directory.\"}\n");
  EXPECT_EQ(outcome.exitStatus, 1);
}

// A service whose version test throws something that is no std::exception still
// ends in the error document, never in a crash.
class ThrowingService final : public SpeechService {
 public:
  // An int passes by a handler for std::exception, so only a catch-all can turn it into the error
  // document.
  bool isMacOS26OrNewer() override { throw 42; }
  // The run ends at the version test, so the values returned from here on play no part in the
  // result.
  bool isAvailable() override { return false; }
  std::optional<Locale> supportedLocale(const Locale&) override { return std::nullopt; }
  std::shared_ptr<SpeechTranscriber> makeTranscriber(const Locale&, const std::set<TranscriptionOption>&,
                                                     const std::set<ReportingOption>&,
                                                     const std::set<ResultAttributeOption>&) override {
    return nullptr;
  }
  AssetInventoryStatus status(const std::vector<std::shared_ptr<SpeechTranscriber>>&) override {
    return AssetInventoryStatus::unsupported;
  }
  std::unique_ptr<AssetInstallationRequest> assetInstallationRequest(
      const std::vector<std::shared_ptr<SpeechTranscriber>>&) override {
    return nullptr;
  }
  bool reserve(const Locale&) override { return false; }
  std::unique_ptr<AudioFile> openAudioFile(const std::string&) override { return nullptr; }
  std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const std::vector<std::shared_ptr<SpeechTranscriber>>&) override {
    return nullptr;
  }
};

// Uses status because it would otherwise succeed even on an older system, so exit status 1 can
// come only from the throw. An int carries no message, hence the fixed text.
TEST(Driver, ErrorOfUnknownKindStillGivesTheErrorDocument) {
  ThrowingService service;
  const RunOutcome outcome = runVelloran({"status"}, service);
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(outcome.standardError, "{\"error\":\"An unknown error occurred.\"}\n");
  EXPECT_EQ(outcome.exitStatus, 1);
}

// The slash in "bad / args" comes back without a backslash: the error holds plain text, and
// escaping belongs to the writing of the document.
TEST(AppleSpeechCLIError, DescriptionIsTheMessageOfEitherCase) {
  const auto invalid = AppleSpeechCLIError::invalidArguments("bad / args");
  const auto unavailable = AppleSpeechCLIError::unavailable("no speech");
  EXPECT_EQ(invalid.errorCase(), AppleSpeechCLIError::Case::invalidArguments);
  EXPECT_EQ(invalid.errorDescription(), "bad / args");
  EXPECT_EQ(unavailable.errorCase(), AppleSpeechCLIError::Case::unavailable);
  EXPECT_EQ(unavailable.errorDescription(), "no speech");
  // Compares the characters, since what() returns a C string and EXPECT_EQ would compare pointers.
  EXPECT_STREQ(unavailable.what(), "no speech");
}

}  // namespace
}  // namespace velloran::testing
