// What Velloran's side of its helpers (the audio helper, the decoder helper) shares: how
// a helper that cannot be started is described, how it ended, and the stall check, by
// which a helper that uses no processor time while Velloran waits on it is found stopped.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velloran::engines {

// A helper Velloran waits on that uses no processor time and sends nothing for this long
// has stopped (SIGSTOP, a debugger, a hang in the kernel): the run ends with its error.
inline constexpr std::chrono::milliseconds kStallBound{30000};

// The path of the running program, from /proc/self/exe (the path it was started by where
// /proc is not mounted); empty when neither can be had.
std::string runningProgram();
// A helper installed beside the running program: its folder joined with `fromBin`.
std::string installedHelper(const std::string& fromBin);

// Why a helper (or a thread) could not be started, as the user is told it: the limit that
// was met, or, when its program is missing or cannot be run, what to reinstall.
std::string startFailure(const std::string& what, const std::string& program, int error);

// Why a helper that ended with status 127 before its first message (the dynamic loader
// could not load it) did not start: the address-space limit, when there is one, else a
// missing library.
std::string notLoaded(const std::string& what, const std::string& program);
// The address-space limit in force ("205 MiB"), empty when there is none.
std::string addressSpaceLimit();

// "it exited with status N" / "it was ended by signal N, Name".
std::string howItEnded(bool exited, int value);
std::string howItEnded(const siginfo_t& info);

// The processor time `pid` has used, in nanoseconds; with `withChildren`, that of its
// children too (from /proc). nullopt when it cannot be read (the process is gone).
std::optional<std::int64_t> processorTime(pid_t pid, bool withChildren = false);

// Watches one process while Velloran waits on it: look() at least once a second.
class StallWatch {
 public:
  StallWatch(pid_t pid, std::chrono::milliseconds bound, bool withChildren = false);
  // Whether the process has used no processor time for the bound (a process whose time
  // cannot be read has ended: that is for the caller's read to find, not a stall).
  bool stalled();
  // Something arrived from it: it is making progress.
  void progressed();

 private:
  pid_t pid_;
  std::chrono::milliseconds bound_;
  bool withChildren_;
  std::int64_t lastTime_ = -1;
  std::chrono::steady_clock::time_point lastProgress_;
};

enum class WaitOutcome { ready, stalled, failed };
// Waits until `fd` is readable (or its other end closed), watching `watch`.
WaitOutcome waitReadable(int fd, StallWatch& watch);

// "N s" for the messages.
std::string seconds(std::chrono::milliseconds bound);

}  // namespace velloran::engines
