// The program entry: chooses the speech service once and hands the run to the driver.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "transcription/driver.h"

namespace {

// What the host left that would decide the run behind its back is undone first, before
// any thread or process exists:
//  - SIGCHLD ignored (inherited across exec) reaps the helpers behind our back, so how
//    they ended could not be known: it gets its default.
//  - A closed pipe ends the run through its exit status, not by SIGPIPE: ignored.
//  - Blocked signals are inherited by every thread and helper: none stays blocked.
//  - A standard descriptor the host closed is taken by /dev/null, opened for reading only,
//    so that no file, pipe or socket of the run takes its number and a document written
//    there fails (EBADF) instead of going into it.
void undoWhatTheHostLeft() {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(SIGCHLD, &defaultAction, nullptr);
  struct sigaction ignore = defaultAction;
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  undoWhatTheHostLeft();
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  try {
    const std::unique_ptr<velloran::SpeechService> service = velloran::makePlatformSpeechService();
    return velloran::VelloranCLI::main(arguments, *service, STDOUT_FILENO, STDERR_FILENO);
  } catch (...) {
    return velloran::VelloranCLI::failWithCurrentException(STDERR_FILENO);
  }
}
