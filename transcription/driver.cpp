/*
 * Picks a command from the argument list, has it build one payload and writes that as JSON to the
 * success descriptor. Control goes from main to run, where a refused request is an exception; main
 * catches whatever comes out, and failWithCurrentException turns it into an error document and
 * exit status 1.
 */
#include "transcription/driver.h"

#include <sys/resource.h>

#include <cerrno>
#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "transcription/apple_speech_cli_error.h"
#include "transcription/install.h"
#include "transcription/json_writer.h"
#include "transcription/status.h"
#include "transcription/transcribe.h"

namespace velloran::VelloranCLI {
namespace {

constexpr const char* kUsage = "Usage: Velloran <status|install|transcribe> [--locale en-US] [--input path]";
constexpr const char* kRequiresMacOS26 = "Apple Speech requires macOS 26 or newer.";

// The report of "status" on a system older than macOS 26. `localeText` is the text
// as it came from the command line.
SpeechStatusPayload unsupportedSystemReport(const std::string& localeText) {
  return {false, false, false, localeText, "unsupported_os", kRequiresMacOS26};
}

// Runs the command; returns normally only after the success document was written.
void run(const std::vector<std::string>& arguments, SpeechService& service, int standardOutput) {
  if (arguments.empty()) throw AppleSpeechCLIError::invalidArguments(kUsage);
  const std::string& command = arguments.front();
  // Read before the command word is looked at. A trailing --locale with nothing after it falls
  // back to en-US.
  const std::string localeText = value("--locale", arguments).value_or("en-US");
  const Locale locale{localeText};

  // Tested before the command word, so on an older system an unknown command also ends as
  // unavailable. Only status still succeeds there.
  if (!service.isMacOS26OrNewer()) {
    if (command == "status") return writeJSON(unsupportedSystemReport(localeText), standardOutput);
    throw AppleSpeechCLIError::unavailable(kRequiresMacOS26);
  }
  if (command == "status") return writeJSON(statusPayload(service, locale), standardOutput);
  if (command == "install") return writeJSON(installAssets(service, locale), standardOutput);
  if (command == "transcribe") {
    const std::optional<std::string> input = value("--input", arguments);
    if (!input || input->empty()) throw AppleSpeechCLIError::invalidArguments("transcribe requires --input <audio path>.");
    return writeJSON(transcribeFile(service, *input, locale), standardOutput);
  }
  throw AppleSpeechCLIError::invalidArguments("Unknown command: " + command);
}

}  // namespace

std::optional<std::string> value(std::string_view after, const std::vector<std::string>& in) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != after) continue;
    // For {"transcribe", "--input"} the match is at index 1, and 1 + 1 equals the size 2, so the
    // option counts as absent.
    if (i + 1 == in.size()) return std::nullopt;
    return in[i + 1];
  }
  return std::nullopt;
}

int failWithCurrentException(int standardError) {
  std::string description;
  try {
    // Rethrows the exception in flight so that the handlers below can sort it by type; with none
    // in flight the program would terminate. The std::exception handler has to come after the
    // specific ones, or it would take their exceptions.
    throw;
  } catch (const AppleSpeechCLIError& error) {
    description = error.errorDescription();
  } catch (const std::bad_alloc&) {
    description = "Velloran ran out of memory: an allocation failed (the memory or address-space limit is reached).";
  } catch (const std::system_error& error) {
    // From the standard library (a thread that cannot be started, say): its text alone
    // ("Resource temporarily unavailable") would not say what is missing.
    const int code = error.code().value();
    rlimit addressSpace{};
    // A thread can also fail to start with EAGAIN because its stack cannot be mapped, so a finite
    // address-space limit is named as a second possible cause. The shift by 20 below turns bytes
    // into MiB: 2147483648 becomes 2048.
    const bool addressSpaceLimited = ::getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY;
    const std::string limit =
        code == EAGAIN && addressSpaceLimited
            ? "the limit on processes and threads, or the address-space limit (" +
                  std::to_string(addressSpace.rlim_cur >> 20) + " MiB), is reached "
        : code == EAGAIN                   ? "the limit on processes and threads is reached "
        : code == ENOMEM                   ? "there is not enough memory "
        : code == EMFILE || code == ENFILE ? "the limit on open files is reached "
                                           : "";
    description = "Velloran could not get a system resource it needs: " + limit + "(" + error.what() + ").";
  } catch (const std::exception& error) {
    description = error.what();
  } catch (...) {
    description = "An unknown error occurred.";
  }
  // A failure to write the report is swallowed, so that the caller still gets exit status 1.
  try {
    writeJSON(ErrorDocument{description}, standardError);
  } catch (...) {
    // The error document could not be made: nothing is written.
  }
  return 1;
}

int main(const std::vector<std::string>& arguments, SpeechService& service, int standardOutput, int standardError) {
  try {
    run(arguments, service, standardOutput);
    return 0;
  } catch (...) {
    // Called inside the handler, where the exception is still in flight for it to rethrow.
    return failWithCurrentException(standardError);
  }
}

}  // namespace velloran::VelloranCLI
