/*
 * Runs the driver inside the test process with two memory files as its output descriptors, then
 * reads both back so tests can compare exact bytes.
 */
#include "velloran_runner.h"

#include "tests/support/memory_file.h"
#include "transcription/driver.h"

namespace velloran::testing {

RunOutcome runVelloran(const std::vector<std::string>& arguments, SpeechService& service) {
  support::MemoryFile out, err;
  RunOutcome outcome;
  outcome.exitStatus = VelloranCLI::main(arguments, service, out.descriptor(), err.descriptor());
  outcome.standardOutput = out.contents();
  outcome.standardError = err.contents();
  return outcome;
}

}  // namespace velloran::testing
