/*
 * Starts a program with pipes on its standard descriptors, feeds and drains them in one poll loop,
 * then reaps it and reports how it ended. Options that shape the program's start are applied in
 * the child between fork and exec, where their order matters; delays and the deadline are kept by
 * the calling process. One deadline covers both the loop and the wait after it. The result is
 * filled along the way, and `describe` condenses it for messages.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace support {
namespace {

void makePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
}

// Answers for the build of this code, and the address-space limits are skipped on that answer. GCC
// announces the sanitizer with a macro, Clang through __has_feature.
constexpr bool builtWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// Setting -1 makes a second call harmless and tells the poll loop that this end is finished.
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options) {
  // The test process must survive writing into a pipe its child closed.
  signal(SIGPIPE, SIG_IGN);

  int in[2], out[2], err[2];
  makePipe(in);
  makePipe(out);
  makePipe(err);
  // A reader that is gone is gone before the program starts: closed after the start, the
  // program could have written into the pipe already, which a loaded machine makes likely.
  if (options.closeOutputPipesAtOnce || options.closeStandardOutputPipeAtOnce) closeFd(out[0]);
  if (options.closeOutputPipesAtOnce) closeFd(err[0]);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  // execv and execve find the end of the list by this null pointer. The other entries borrow the
  // caller's strings, which outlive the call.
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (options.environment) {
    for (const auto& variable : *options.environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
  }

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // An ignored signal stays ignored across exec: give the program the default.
    signal(SIGPIPE, SIG_DFL);
    // The copies made by dup2 survive exec, while the original pipe ends close there through
    // O_CLOEXEC. Otherwise the program would hold the write end of its own input and never see its
    // end.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (options.inputNonBlocking) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    if (options.outputsNonBlocking) {
      fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
      fcntl(2, F_SETFL, fcntl(2, F_GETFL) | O_NONBLOCK);
    }
    if (options.inputIsClosedFd) close(0);
    if (options.outputsAreClosed) {
      close(1);
      close(2);
    }
    if (options.standardErrorIsClosed) close(2);
    if (options.addressSpaceLimit != 0 && !builtWithAddressSanitizer()) {
      rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (!options.standardOutputPath.empty()) {
      // Without O_CREAT the path must already exist; if it cannot be opened, standard output stays
      // on the pipe.
      const int fd = open(options.standardOutputPath.c_str(), O_WRONLY);
      if (fd >= 0) {
        dup2(fd, 1);
        close(fd);
      }
    }
    if (options.standardOutputIsClosedFd) close(1);
    // Comes after the reset of SIGPIPE above, so listing SIGPIPE here does leave it ignored.
    for (const int signal : options.ignoredSignals) ::signal(signal, SIG_IGN);
    if (!options.blockedSignals.empty()) {
      sigset_t blocked;
      sigemptyset(&blocked);
      for (const int signal : options.blockedSignals) sigaddset(&blocked, signal);
      sigprocmask(SIG_BLOCK, &blocked, nullptr);
    }
    if (options.oneCore) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(0, &one);
      sched_setaffinity(0, sizeof one, &one);
    }
    if (options.userId) {
      // The user goes last: once setuid has given up root, the groups could no longer be changed.
      // Status 126 keeps this failure apart from a failed exec.
      if (setgroups(0, nullptr) != 0 || setgid(*options.userId) != 0 || setuid(*options.userId) != 0) _exit(126);
    }
    // Last: a process limit below what the test process runs would keep it from starting.
    for (const auto& [resource, value] : options.limits) {
      if (resource == RLIMIT_AS && builtWithAddressSanitizer()) continue;
      rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      setrlimit(static_cast<__rlimit_resource>(resource), &limit);
    }
    if (options.environment) {
      execve(program.c_str(), argv.data(), envp.data());
    } else {
      execv(program.c_str(), argv.data());
    }
    // Reached only when exec failed. _exit skips the exit handlers and buffered output copied from
    // the test process.
    _exit(127);
  }
  // With a write end still open here, reading the outputs would never report their end, and the
  // loop would run to the deadline.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Runs to its return before anything is written or read, and the deadline is counted from after
  // it.
  if (options.onStarted) options.onStarted(pid);
  int inFd = in[1], outFd = out[0], errFd = err[0];
  // POLLOUT promises only some room. A blocking write of a large chunk could stall here while the
  // program stalls on a full output pipe that nobody drains.
  fcntl(inFd, F_SETFL, O_NONBLOCK);
  // With no input the program sees the end at once, whatever `inputDelay` says.
  if (options.input.empty()) closeFd(inFd);

  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + options.deadline;
  auto readFrom = std::chrono::steady_clock::now() + options.readDelay;
  auto writeFrom = std::chrono::steady_clock::now() + options.inputDelay;
  char buffer[65536];
  while (outFd >= 0 || errFd >= 0 || inFd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    int n = 0;
    int inAt = -1, outAt = -1, errAt = -1;
    const bool writing = std::chrono::steady_clock::now() >= writeFrom;
    if (writing && inFd >= 0) { inAt = n; fds[n++] = {inFd, POLLOUT, 0}; }
    bool reading = std::chrono::steady_clock::now() >= readFrom;
    if (reading && outFd >= 0) { outAt = n; fds[n++] = {outFd, POLLIN, 0}; }
    if (reading && errFd >= 0) { errAt = n; fds[n++] = {errFd, POLLIN, 0}; }
    // While a delay is pending the wait is at most 10 ms, so its end is noticed soon; afterwards
    // it is up to a second, cut to the time left. With 250 ms left it waits 250 ms.
    int ready = poll(fds, n, static_cast<int>(std::min<long long>(left.count(), reading && writing ? 1000 : 10)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (inAt >= 0 && fds[inAt].revents) {
      std::size_t chunk = std::min<std::size_t>(options.input.size() - result.inputWritten, 1 << 20);
      ssize_t w = write(inFd, options.input.data() + result.inputWritten, chunk);
      if (w > 0) result.inputWritten += static_cast<std::size_t>(w);
      // A partial write is continued on a later pass. A reader that has gone away gives EPIPE,
      // which ends the writing but not the run; `inputWritten` then shows how far it came.
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || result.inputWritten == options.input.size()) closeFd(inFd);
    }
    auto drain = [&](int at, int& fd, std::string& into) {
      // Accepts whatever poll reports, not just POLLIN: a closed writer may show as POLLHUP alone,
      // and the read must happen for its 0 to close the descriptor.
      if (at < 0 || !fds[at].revents) return;
      ssize_t r = read(fd, buffer, sizeof buffer);
      if (r > 0) into.append(buffer, static_cast<std::size_t>(r));
      else if (r == 0 || (errno != EAGAIN && errno != EINTR)) closeFd(fd);
    };
    drain(outAt, outFd, result.out);
    drain(errAt, errFd, result.err);
  }
  closeFd(inFd);
  closeFd(outFd);
  closeFd(errFd);

  int wstatus = 0;
  // The pipes are closed; a program still running now is one that went on after closing
  // its output (or a grandchild kept it open). Wait for it up to the deadline.
  while (true) {
    // Does not block, so the deadline still applies. Until the child is reaped its pid cannot be
    // reused, so killing it again after a timeout in the loop hits no other process.
    pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      break;
    }
    usleep(2000);
  }
  // A program that exits just before the kill still counts as timed out, with `exited` false and
  // `status` left at -1.
  if (WIFEXITED(wstatus) && !result.timedOut) {
    result.exited = true;
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.signal = WTERMSIG(wstatus);
  }
  return result;
}

std::string describe(const RunResult& r) {
  std::string text;
  // Tested first because the kill at the deadline usually leaves a signal in the result as well.
  if (r.timedOut) text = "killed at the deadline (hung)";
  else if (r.exited) text = "exit status " + std::to_string(r.status);
  else text = std::string("ended by signal ") + std::to_string(r.signal) + " (" + strsignal(r.signal) + ")";
  auto clip = [](const std::string& s) { return s.size() > 400 ? s.substr(0, 400) + "..." : s; };
  return text + "; stdout: [" + clip(r.out) + "]; stderr: [" + clip(r.err) + "]";
}

}  // namespace support
