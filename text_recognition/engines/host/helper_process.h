// One run of a helper program, contained: started with posix_spawn, an empty
// environment, standard input, output and error on /dev/null, the two pipes of
// helper_protocol.h on descriptors 3 and 4 and no other descriptor; held to limits on
// its address space and processor time, which Quistra sets on it (prlimit) before it
// sends the first byte; and to a wall-clock deadline, at which it is killed. While
// Quistra waits for it, a helper whose processor time stops growing for a while (it
// hangs: waits for ever, deadlocked) is killed too, long before its deadline. However it
// ends (an answer, a crash, a limit, a stall, the deadline), it is killed and reaped
// before this object is gone, so it never outlives the run. Engine-free. One thread at a
// time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quistra::engines {

struct HelperProgram {
  std::string path;                    // an absolute path; never looked up on PATH
  std::vector<std::string> arguments;  // after the program's own name
};

// Bounds on the helper; a bound of 0 sets nothing. The processor-time limit and the
// deadline hold until extend() grants more; maxCpuSeconds is the hard limit that no
// extension passes (SIGKILL). Limits already tighter in the process that starts the
// helper, which it inherits, are kept.
struct HelperLimits {
  std::uint64_t addressSpaceBytes = 0;        // RLIMIT_AS, for the whole run
  std::uint64_t cpuSeconds = 0;               // RLIMIT_CPU soft limit: SIGXCPU, which ends it
  std::uint64_t maxCpuSeconds = 0;            // RLIMIT_CPU hard limit
  std::chrono::milliseconds deadline{30000};  // wall clock from the start
  // While it is waited for: no processor time used for this long is a hang. 0: none.
  std::chrono::milliseconds stallTimeout{0};
};

// How a helper ended, as waitpid saw it, and why it was killed if it was.
struct HelperEnding {
  bool exited = false;   // through exit; status is valid
  int status = -1;
  int signal = 0;        // the signal that ended it, when !exited
  bool killed = false;   // it still ran when it was no longer needed, stalled or overran
  bool stalled = false;  // killed because its processor time stopped growing
  bool overran = false;  // killed at its deadline
};

class HelperProcess {
 public:
  // Starts the program; nullptr when it cannot be started (no such program, no
  // descriptors left, or limits that cannot be set: a helper never runs unlimited).
  static std::unique_ptr<HelperProcess> start(const HelperProgram& program, const HelperLimits& limits);

  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Writes one frame whose payload is the pieces one after another, before the
  // deadline. False when the helper is gone or stops reading, or the deadline passes;
  // then it has been stopped. Never raises SIGPIPE.
  bool send(std::initializer_list<std::span<const std::uint8_t>> pieces);

  // Reads one frame's payload before the deadline; nullopt when the helper ends first,
  // states a payload longer than maxPayload, or the deadline passes; then it has been
  // stopped.
  std::optional<std::vector<std::uint8_t>> receive(std::uint64_t maxPayload);

  // Grants the next step more: `cpuSeconds` of processor time on top of the soft limit
  // so far (up to the hard limit) and a deadline `deadline` from now. False when the
  // limit cannot be changed (the helper is then stopped).
  bool extend(std::uint64_t cpuSeconds, std::chrono::milliseconds deadline);

  // Kills the helper if it still runs and reaps it: how it ended. Idempotent.
  HelperEnding stop();

 private:
  HelperProcess(pid_t pid, int requests, int answers, std::chrono::steady_clock::time_point deadline,
                std::chrono::milliseconds stallTimeout);

  // Waits until fd is ready for `events`; false (the helper stopped) at the deadline or
  // when the helper stalls.
  bool waitFor(int fd, short events);
  // Whether the helper or its workers used processor time since the last look (true when it cannot be
  // told: only a stall that is seen ends it).
  bool madeProgress();
  // Ends the run: kills the helper if it still runs (at once, or after a grace when it
  // is `ending` already: it closed its pipe) and reaps it.
  HelperEnding end(bool stalled, bool overran, bool ending);
  bool writeAll(std::span<const std::uint8_t> bytes);
  bool readExactly(std::uint8_t* into, std::size_t size);

  pid_t pid_;
  int requests_;  // our write end of the helper's descriptor 3
  int answers_;   // our read end of the helper's descriptor 4
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::milliseconds stallTimeout_;
  std::chrono::steady_clock::time_point lastProgress_;
  std::int64_t lastCpuNanoseconds_ = -1;
  std::optional<HelperEnding> ending_;
};

}  // namespace quistra::engines
