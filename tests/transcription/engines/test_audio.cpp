/*
 * Runs shell command lines under a two-minute deadline, taking only a normal exit with status 0 as
 * success, and quotes text to stand in such a line as one argument.
 */
#include "tests/transcription/engines/test_audio.h"

#include "tests/support/child_process.h"

namespace velloran::testing {

bool runQuietly(const std::string& command) {
  support::RunOptions options;
  options.deadline = std::chrono::minutes(2);
  const support::RunResult run = support::runProgram("/bin/sh", {"-c", command}, options);
  return run.exited && run.status == 0;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote
      // added and the string reopened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace velloran::testing
