// The command-line driver of Velloran: one run from the argument list to the exit
// status. Its free functions live in the namespace VelloranCLI, the name the host's
// developers know the entry by, so that a call reads VelloranCLI::main(...).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transcription/speech_service.h"

namespace velloran::VelloranCLI {

// Runs one command. `arguments` is the argument vector without the program path.
// Writes at most one document: the result to `standardOutput`, or the error document
// to `standardError`. Returns the exit status, 0 or 1. Never throws.
int main(const std::vector<std::string>& arguments, SpeechService& service, int standardOutput, int standardError);

// The element right after the first element equal to `after` (exact comparison, the
// command word's position included), whatever it holds; absent when there is no such
// element or it is the last one.
std::optional<std::string> value(std::string_view after, const std::vector<std::string>& in);

// The failure path: writes the error document for the exception in flight's
// description to `standardError` and returns the exit status 1. Call it from a catch
// block only.
int failWithCurrentException(int standardError);

}  // namespace velloran::VelloranCLI
