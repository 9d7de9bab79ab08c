// Quistra: reads one recognition request on standard input and answers the words of its
// image on standard output. Arguments are ignored; the exit status is always 0.
#include <csignal>
#include <unistd.h>

#include "text_recognition/driver.h"
#include "text_recognition/fd_io.h"
#include "text_recognition/json_writer.h"

int main() {
  // A host that closed its end of the output pipe gets no answer, and the exit status
  // stays 0.
  std::signal(SIGPIPE, SIG_IGN);
  // The engine helper is reaped by this program: a host that left SIGCHLD ignored, which
  // would reap it behind our back, does not decide that.
  std::signal(SIGCHLD, SIG_DFL);
  // No signal the host blocked stays blocked (the helper starts with none blocked too).
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  std::unique_ptr<quistra::Recognizer> recognizer;
  try {
    recognizer = quistra::makePlatformRecognizer();
  } catch (...) {
  }
  if (!recognizer) {
    quistra::writeAll(STDOUT_FILENO, quistra::kEmptyResponse);
    return 0;
  }
  return quistra::runQuistra(*recognizer, STDIN_FILENO, STDOUT_FILENO);
}
