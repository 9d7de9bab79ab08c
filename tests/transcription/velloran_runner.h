// Runs Velloran's driver as the program entry does, capturing what it writes.
#pragma once

#include <string>
#include <vector>

#include "transcription/speech_service.h"

namespace velloran::testing {

struct RunOutcome {
  std::string standardOutput;
  std::string standardError;
  int exitStatus = -1;
};

// The driver with `arguments` (program path left out) over `service`; standard output
// and standard error are captured in memory files.
RunOutcome runVelloran(const std::vector<std::string>& arguments, SpeechService& service);

}  // namespace velloran::testing
