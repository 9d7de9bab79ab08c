// Runs a built program the way the host application does: arguments, pipes, exit status,
// with a deadline so that a program that hangs fails its test instead of the suite. The
// one way every test area starts a program.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <utility>
#include <optional>
#include <string>
#include <vector>

namespace support {

struct RunOptions {
  std::string input;                       // written to standard input, then the pipe is closed
  bool inputIsClosedFd = false;            // start with file descriptor 0 closed altogether
  bool outputsAreClosed = false;           // start with file descriptors 1 and 2 closed altogether
  bool standardErrorIsClosed = false;      // start with file descriptor 2 closed altogether
  bool closeOutputPipesAtOnce = false;     // a reader that goes away: writes to 1 and 2 get a broken pipe
  bool closeStandardOutputPipeAtOnce = false;  // the same for 1 alone; standard error is still read
  bool outputsNonBlocking = false;         // standard output and error left O_NONBLOCK, as some hosts do
  bool inputNonBlocking = false;           // standard input left O_NONBLOCK, as some hosts do
  std::chrono::milliseconds inputDelay{0};  // a slow writer: nothing is written to the input before this
  std::chrono::milliseconds readDelay{0};  // a slow reader: nothing is read from the outputs before this
  std::chrono::milliseconds deadline{30000};
  // Address-space limit of the program (RLIMIT_AS), 0 for none. Ignored by builds with
  // AddressSanitizer, whose shadow memory needs far more address space than it uses.
  std::size_t addressSpaceLimit = 0;
  // The program's environment, NAME=VALUE each; the test's own when absent.
  std::optional<std::vector<std::string>> environment;
  // What a hostile host leaves: resource limits (soft and hard alike; RLIMIT_AS is skipped
  // by builds with AddressSanitizer), a user to run as (root only), signals ignored or
  // blocked across exec, the program held to the first core.
  std::vector<std::pair<int, unsigned long long>> limits;
  std::optional<unsigned> userId;
  std::vector<int> ignoredSignals;
  std::vector<int> blockedSignals;
  bool oneCore = false;
  // Standard output on this file instead of a pipe ("/dev/full"), or closed alone.
  std::string standardOutputPath;
  bool standardOutputIsClosedFd = false;
  // Called in the test's process once the program runs, with its pid (to find and stop
  // its helpers, say); the program's outputs are read meanwhile on the calling thread.
  std::function<void(int pid)> onStarted;
};

struct RunResult {
  std::string out;
  std::string err;
  bool exited = false;      // ended through exit (status valid), not through a signal
  int status = -1;          // exit status
  int signal = 0;           // the signal that ended it, when !exited
  bool timedOut = false;    // killed at the deadline
  std::size_t inputWritten = 0;
};

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options = {});

// A short description of how the run ended, for assertion messages.
std::string describe(const RunResult& result);

}  // namespace support
