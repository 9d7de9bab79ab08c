#include "text_recognition/engines/host/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "text_recognition/engines/protocol/helper_protocol.h"

namespace quistra::engines {
namespace {

using Clock = std::chrono::steady_clock;

// The pipe ends are kept above the standard descriptors, which the host may have
// started Quistra without (a pipe end on descriptor 1 would take in the response), and
// above the helper's 3 and 4, so that placing one end cannot overwrite another.
constexpr int kLowestPipeFd = 10;

// The request pipe holds this much, so that an image of a few megabytes is handed over
// in a few steps (best effort: the system may allow less).
constexpr int kRequestPipeSize = 1 << 20;

// How long a helper that closed its end of a pipe (it crashed, aborted or exits) is given
// to end by itself before it is killed.
constexpr std::chrono::milliseconds kEndingGrace{2000};

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// fd moved to a descriptor at or above kLowestPipeFd, close-on-exec; -1 on failure
// (fd is closed either way).
int movedUp(int fd) {
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kLowestPipeFd);
  ::close(fd);
  return moved;
}

struct Pipe {
  int read = -1;
  int write = -1;

  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = movedUp(fds[0]);
    write = movedUp(fds[1]);
    return read >= 0 && write >= 0;
  }
  void close() {
    closeFd(read);
    closeFd(write);
  }
};

bool setNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Sets a limit of the helper, never loosening what it inherited.
bool limitHelper(pid_t pid, __rlimit_resource resource, rlim_t soft, rlim_t hard) {
  rlimit current{};
  if (::prlimit(pid, resource, nullptr, &current) != 0) return false;
  rlimit wanted{std::min(soft, current.rlim_cur), std::min(hard, current.rlim_max)};
  wanted.rlim_cur = std::min(wanted.rlim_cur, wanted.rlim_max);
  return ::prlimit(pid, resource, &wanted, nullptr) == 0;
}

bool limitHelper(pid_t pid, const HelperLimits& limits) {
  if (!limitHelper(pid, RLIMIT_CORE, 0, 0)) return false;  // a crash leaves no core file behind
  if (limits.addressSpaceBytes != 0 &&
      !limitHelper(pid, RLIMIT_AS, limits.addressSpaceBytes, limits.addressSpaceBytes)) {
    return false;
  }
  if (limits.cpuSeconds != 0) {
    const rlim_t hard = std::max(limits.maxCpuSeconds, limits.cpuSeconds) + 1;
    if (!limitHelper(pid, RLIMIT_CPU, limits.cpuSeconds, hard)) return false;
  }
  return true;
}

// While one of these lives, a write to a pipe whose reader is gone fails with EPIPE
// instead of raising SIGPIPE in this thread, whatever the process does with SIGPIPE.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeHeld() {
    if (!wasPending_) {  // take back the SIGPIPE that a failed write raised, if any
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec now{0, 0};
        while (::sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
        }
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool wasPending_ = false;
};

// posix_spawn's settings for the helper, released with it.
struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool ready = false;

  SpawnSettings(int requestRead, int answerWrite) {
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    if (posix_spawnattr_init(&attributes) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return;
    }
    ready = true;
    // Whatever the engines print goes nowhere, and nothing can be read from the host.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    ready = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
            posix_spawn_file_actions_adddup2(&actions, requestRead, kHelperRequestFd) == 0 &&
            posix_spawn_file_actions_adddup2(&actions, answerWrite, kHelperAnswerFd) == 0 &&
            // No descriptor the host handed Quistra reaches the helper.
            posix_spawn_file_actions_addclosefrom_np(&actions, kHelperAnswerFd + 1) == 0 &&
            // Every signal at its default (Quistra ignores SIGPIPE) and none blocked.
            posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
            posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  }
  ~SpawnSettings() {
    if (!ready) return;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

}  // namespace

std::unique_ptr<HelperProcess> HelperProcess::start(const HelperProgram& program, const HelperLimits& limits) {
  Pipe requests, answers;
  if (!requests.open() || !answers.open() || !setNonBlocking(requests.write) || !setNonBlocking(answers.read)) {
    requests.close();
    answers.close();
    return nullptr;
  }
  ::fcntl(requests.write, F_SETPIPE_SZ, kRequestPipeSize);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.path.c_str()));
  for (const std::string& argument : program.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  char* emptyEnvironment[] = {nullptr};

  pid_t pid = -1;
  int spawned = -1;
  {
    SpawnSettings settings(requests.read, answers.write);
    if (settings.ready) {
      spawned = ::posix_spawn(&pid, program.path.c_str(), &settings.actions, &settings.attributes, argv.data(),
                              emptyEnvironment);
    }
  }
  closeFd(requests.read);
  closeFd(answers.write);
  if (spawned != 0) {
    requests.close();
    answers.close();
    return nullptr;
  }
  // The helper has read nothing yet: it waits for the image, which is sent only once
  // it is held to its limits.
  std::unique_ptr<HelperProcess> helper(
      new HelperProcess(pid, requests.write, answers.read, Clock::now() + limits.deadline, limits.stallTimeout));
  if (!limitHelper(pid, limits)) {
    helper->stop();
    return nullptr;
  }
  return helper;
}

HelperProcess::HelperProcess(pid_t pid, int requests, int answers, Clock::time_point deadline,
                             std::chrono::milliseconds stallTimeout)
    : pid_(pid),
      requests_(requests),
      answers_(answers),
      deadline_(deadline),
      stallTimeout_(stallTimeout),
      lastProgress_(Clock::now()) {}

HelperProcess::~HelperProcess() { stop(); }

namespace {

// The processor time a process has used, in nanoseconds; nullopt when it cannot be read.
std::optional<std::int64_t> cpuNanoseconds(pid_t pid) {
  clockid_t clock{};
  timespec used{};
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0) return std::nullopt;
  return std::int64_t{used.tv_sec} * 1'000'000'000 + used.tv_nsec;
}

// The children of a process (its workers), from /proc; none when /proc is not there.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return children;
  char text[1024];
  std::string all;
  for (;;) {
    const ssize_t n = ::read(fd, text, sizeof text);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    all.append(text, static_cast<std::size_t>(n));
  }
  ::close(fd);
  long value = 0;
  bool inNumber = false;
  for (const char c : all) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      inNumber = true;
    } else if (inNumber) {
      children.push_back(static_cast<pid_t>(value));
      value = 0;
      inNumber = false;
    }
  }
  if (inNumber) children.push_back(static_cast<pid_t>(value));
  return children;
}

}  // namespace

// The helper's processor time and that of its workers (a helper that waits for its
// workers uses none itself): any change is progress.
bool HelperProcess::madeProgress() {
  const std::optional<std::int64_t> own = cpuNanoseconds(pid_);
  if (!own) return true;
  std::int64_t nanoseconds = *own;
  for (const pid_t child : childrenOf(pid_)) nanoseconds += cpuNanoseconds(child).value_or(0);
  const bool progressed = nanoseconds != lastCpuNanoseconds_;
  lastCpuNanoseconds_ = nanoseconds;
  return progressed;
}

bool HelperProcess::waitFor(int fd, short events) {
  // Woken at least once a second to look at the clock and at the helper's progress.
  constexpr long kLookEvery = 1000;
  for (;;) {
    const auto now = Clock::now();
    const long left = static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now).count());
    if (left <= 0) {
      end(false, true, false);
      return false;
    }
    if (stallTimeout_.count() > 0) {
      if (madeProgress()) {
        lastProgress_ = now;
      } else if (now - lastProgress_ >= stallTimeout_) {
        end(true, false, false);
        return false;
      }
    }
    pollfd ready{fd, events, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(std::min(left, kLookEvery)));
    if (n > 0) return true;  // readable, writable, or the other end closed: the next call says which
    if (n < 0 && errno != EINTR) {
      stop();
      return false;
    }
  }
}

bool HelperProcess::writeAll(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (requests_ < 0) return false;
    const ssize_t written = ::write(requests_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(requests_, POLLOUT)) return false;
    } else {
      end(false, false, true);  // EPIPE: the helper ends, or closed its end
      return false;
    }
  }
  return true;
}

bool HelperProcess::send(std::initializer_list<std::span<const std::uint8_t>> pieces) {
  if (ending_) return false;
  std::uint64_t size = 0;
  for (const auto& piece : pieces) size += piece.size();
  const std::vector<std::uint8_t> header = frameHeader(size);
  SigpipeHeld held;
  if (!writeAll(header)) return false;
  for (const auto& piece : pieces) {
    if (!writeAll(piece)) return false;
  }
  return true;
}

bool HelperProcess::readExactly(std::uint8_t* into, std::size_t size) {
  while (size > 0) {
    if (answers_ < 0) return false;
    const ssize_t got = ::read(answers_, into, size);
    if (got > 0) {
      into += got;
      size -= static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(answers_, POLLIN)) return false;
    } else {
      end(false, false, true);  // the end of the pipe: the helper ends (or closed it) before answering in full
      return false;
    }
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> HelperProcess::receive(std::uint64_t maxPayload) {
  if (ending_) return std::nullopt;
  std::uint8_t header[kFrameHeaderSize];
  if (!readExactly(header, sizeof header)) return std::nullopt;
  const std::uint64_t size = payloadSizeOf(std::span<const std::uint8_t, kFrameHeaderSize>(header));
  if (size > maxPayload) {
    stop();
    return std::nullopt;
  }
  std::vector<std::uint8_t> payload(static_cast<std::size_t>(size));
  if (!readExactly(payload.data(), payload.size())) return std::nullopt;
  return payload;
}

bool HelperProcess::extend(std::uint64_t cpuSeconds, std::chrono::milliseconds deadline) {
  if (ending_) return false;
  if (cpuSeconds != 0) {
    rlimit current{};
    if (::prlimit(pid_, RLIMIT_CPU, nullptr, &current) != 0) {
      stop();
      return false;
    }
    if (current.rlim_cur != RLIM_INFINITY) {
      // The soft limit ends the helper (SIGXCPU); it stays a second below the hard one.
      rlim_t soft = current.rlim_cur + cpuSeconds;
      if (current.rlim_max != RLIM_INFINITY) soft = std::min(soft, std::max(current.rlim_max, rlim_t{1}) - 1);
      const rlimit wanted{std::max(soft, current.rlim_cur), current.rlim_max};
      if (::prlimit(pid_, RLIMIT_CPU, &wanted, nullptr) != 0) {
        stop();
        return false;
      }
    }
  }
  deadline_ = Clock::now() + deadline;
  return true;
}

HelperEnding HelperProcess::stop() { return end(false, false, false); }

HelperEnding HelperProcess::end(bool stalled, bool overran, bool ending) {
  if (ending_) return *ending_;
  closeFd(requests_);
  closeFd(answers_);
  int status = 0;
  pid_t done = -1;
  // A helper that closed its pipe is on its way out (a crash, an abort): it is given a
  // moment to end by itself, so that how it ended is its own.
  const auto grace = Clock::now() + (ending ? kEndingGrace : std::chrono::milliseconds(0));
  for (;;) {
    done = ::waitpid(pid_, &status, WNOHANG);
    if (done < 0 && errno == EINTR) continue;
    if (done != 0 || Clock::now() >= std::min(grace, deadline_)) break;
    ::usleep(1000);
  }
  HelperEnding ended;
  if (done == 0) {  // still running: it is no longer needed, it stalled, or it overran
    ::kill(pid_, SIGKILL);
    ended.killed = true;
    ended.stalled = stalled;
    ended.overran = overran;
    do {
      done = ::waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
  }
  if (done == pid_ && WIFEXITED(status)) {
    ended.exited = true;
    ended.status = WEXITSTATUS(status);
  } else if (done == pid_ && WIFSIGNALED(status)) {
    ended.signal = WTERMSIG(status);
  }
  ending_ = ended;
  return ended;
}

}  // namespace quistra::engines
