// The program entry: chooses the speech service once and hands the run to the driver.
#include <csignal>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "transcription/driver.h"

int main(int argc, char** argv) {
  // A host that closed its end of a pipe gets no document, and the run still ends through
  // its exit status (0 or 1) instead of the signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  try {
    const std::unique_ptr<velloran::SpeechService> service = velloran::makePlatformSpeechService();
    return velloran::VelloranCLI::main(arguments, *service, STDOUT_FILENO, STDERR_FILENO);
  } catch (...) {
    return velloran::VelloranCLI::failWithCurrentException(STDERR_FILENO);
  }
}
