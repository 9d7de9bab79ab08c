#include "velloran_runner.h"

#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

#include "transcription/cli.h"

namespace velloran::testing {

MemoryFile::MemoryFile() : fd_(::memfd_create("velloran-test", MFD_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error("memfd_create failed");
}

MemoryFile::~MemoryFile() { ::close(fd_); }

std::string MemoryFile::contents() const {
  std::string bytes;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(fd_, buffer, sizeof buffer, offset);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  return bytes;
}

RunOutcome runVelloran(const std::vector<std::string>& arguments, SpeechService& service) {
  MemoryFile out, err;
  RunOutcome outcome;
  outcome.exitStatus = VelloranCLI::main(arguments, service, out.descriptor(), err.descriptor());
  outcome.standardOutput = out.contents();
  outcome.standardError = err.contents();
  return outcome;
}

}  // namespace velloran::testing
