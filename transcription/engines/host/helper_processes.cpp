/*
 * Describes for the user why a child process did not start or how it ended, and notices when a
 * running one has stopped by sampling its processor time. The message builders work from an error
 * code or wait status handed to them, and two of them also ask for the soft address-space limit to
 * choose their wording. waitReadable polls in short slices and consults the StallWatch after each
 * slice that brings nothing. The watch keeps the last processor time and the moment of last
 * progress; waitReadable does not call progressed() when data arrives, so that is left to its
 * caller.
 */
#include "transcription/engines/host/helper_processes.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/auxv.h>
#include <poll.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velloran::engines {

std::string runningProgram() {
  char path[PATH_MAX];
  // readlink writes no terminating null, so the string is built from the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) return std::string(path, static_cast<std::size_t>(length));
  // AT_EXECFN is the path given to execve and may be relative, so realpath resolves it against the
  // current folder. Its result is allocated with malloc and has to be freed here.
  const char* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  if (started == nullptr) return {};
  char* resolved = ::realpath(started, nullptr);
  if (resolved == nullptr) return {};
  std::string program(resolved);
  std::free(resolved);
  return program;
}

std::string installedHelper(const std::string& fromBin) {
  const std::string program = runningProgram();
  const std::size_t slash = program.rfind('/');
  // Without a slash the program's path is unknown, and the relative name is returned unchanged.
  if (slash == std::string::npos) return fromBin;
  return program.substr(0, slash + 1) + fromBin;
}

std::string addressSpaceLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
  // The shift turns bytes into whole MiB, rounding down: 214958080 >> 20 gives 205.
  return std::to_string(limit.rlim_cur >> 20) + " MiB";
}

std::string startFailure(const std::string& what, const std::string& program, int error) {
  const std::string reason = std::strerror(error);
  const std::string addressSpace = addressSpaceLimit();
  switch (error) {
    case EAGAIN:
      // EAGAIN does not tell which limit was met, so the address-space limit is named as a second
      // possibility only when one is set.
      if (!addressSpace.empty()) {
        return what + " could not be started: the limit on processes and threads, or the address-space limit (" +
               addressSpace + "), is reached (" + reason + ")";
      }
      return what + " could not be started: the limit on processes and threads is reached (" + reason + ")";
    case ENOMEM:
      return what + " could not be started: there is not enough memory (" + reason + ")";
    case EMFILE:
    case ENFILE:
      return what + " could not be started: the limit on open files is reached (" + reason + ")";
    case ENOENT:
    case EACCES:
    case ENOEXEC:
    case ENOTDIR:
    case ELIBBAD:
      return what + " could not be started: its program " + program + " is missing or cannot be run (" + reason +
             "): reinstall Velloran (the package velloran-quistra)";
    default:
      return what + " could not be started (" + reason + ")";
  }
}

std::string notLoaded(const std::string& what, const std::string& program) {
  const std::string addressSpace = addressSpaceLimit();
  if (!addressSpace.empty()) {
    return what + " could not be started: its program " + program +
           " could not be loaded (it exited with status 127) within the address-space limit of " + addressSpace;
  }
  return what + " could not be started: its program " + program +
         " could not be loaded (it exited with status 127: a library it needs is missing): reinstall Velloran (the "
         "package velloran-quistra)";
}

std::string howItEnded(bool exited, int value) {
  if (exited) return "it exited with status " + std::to_string(value);
  const char* name = ::strsignal(value);
  return "it was ended by signal " + std::to_string(value) + (name ? std::string(", ") + name : std::string());
}

std::string howItEnded(const siginfo_t& info) {
  // waitid leaves si_pid zero when it has no child to report, so si_code and si_status would
  // describe nothing.
  if (info.si_pid == 0) return "it ended, and how is not known";
  // si_status holds the exit status for CLD_EXITED and otherwise the signal number.
  return howItEnded(info.si_code == CLD_EXITED, info.si_status);
}

namespace {

std::optional<std::int64_t> ownTime(pid_t pid) {
  clockid_t clock{};
  timespec used{};
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0) return std::nullopt;
  // The seconds are widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
  return std::int64_t{used.tv_sec} * 1'000'000'000 + used.tv_nsec;
}

std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return children;
  char text[1024];
  // The whole text is gathered before parsing, because a pid may be split between two reads.
  std::string all;
  for (;;) {
    const ssize_t n = ::read(fd, text, sizeof text);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    all.append(text, static_cast<std::size_t>(n));
  }
  ::close(fd);
  long value = -1;
  // The added space ends the last number. A value of -1 means no number is open, so "12 7" yields
  // 12 and 7, and repeated spaces yield nothing.
  for (const char c : all + " ") {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
    } else if (value >= 0) {
      children.push_back(static_cast<pid_t>(value));
      value = -1;
    }
  }
  return children;
}

}  // namespace

std::optional<std::int64_t> processorTime(pid_t pid, bool withChildren) {
  std::optional<std::int64_t> time = ownTime(pid);
  if (!time || !withChildren) return time;
  // A child that ends between the listing and this read counts as zero, so the sum can be lower
  // than the one before.
  for (const pid_t child : childrenOf(pid)) *time += ownTime(child).value_or(0);
  return time;
}

StallWatch::StallWatch(pid_t pid, std::chrono::milliseconds bound, bool withChildren)
    : pid_(pid), bound_(bound), withChildren_(withChildren), lastProgress_(std::chrono::steady_clock::now()) {}

void StallWatch::progressed() { lastProgress_ = std::chrono::steady_clock::now(); }

bool StallWatch::stalled() {
  const auto now = std::chrono::steady_clock::now();
  const std::optional<std::int64_t> time = processorTime(pid_, withChildren_);
  if (!time) return false;
  // Any difference counts as progress, a smaller sum included. lastTime_ starts at -1, so the
  // first successful reading lands here and restarts the bound.
  if (*time != lastTime_) {
    lastTime_ = *time;
    lastProgress_ = now;
    return false;
  }
  return now - lastProgress_ >= bound_;
}

WaitOutcome waitReadable(int fd, StallWatch& watch) {
  constexpr int kLookEveryMs = 500;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const int n = ::poll(&ready, 1, kLookEveryMs);
    // A closed other end also makes poll return a positive count, so the caller learns of it from
    // its own read.
    if (n > 0) return WaitOutcome::ready;
    if (n < 0 && errno != EINTR) return WaitOutcome::failed;
    // An interrupted poll comes here just as a timeout does, so frequent signals cannot put off
    // the check.
    if (watch.stalled()) return WaitOutcome::stalled;
  }
}

std::string seconds(std::chrono::milliseconds bound) {
  const auto count = bound.count();
  // 30000 ms becomes "30 s", while 1500 ms stays "1500 ms" so that nothing is rounded away.
  return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

}  // namespace velloran::engines
