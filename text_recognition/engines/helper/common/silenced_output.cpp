#include "text_recognition/engines/helper/common/silenced_output.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace quistra::engines {

SilencedOutput::SilencedOutput() {
  std::fflush(stdout);
  std::fflush(stderr);
  // Kept above the standard descriptors even when one of them is closed, so that
  // silencing a closed one and closing it again later touches nothing else.
  const int opened = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (opened < 0) return;  // nothing to point them at: leave both as they are
  const int devNull = ::fcntl(opened, F_DUPFD_CLOEXEC, 3);
  ::close(opened);
  if (devNull < 0) return;
  const int targets[2] = {STDOUT_FILENO, STDERR_FILENO};
  for (int i = 0; i < 2; ++i) {
    Saved& s = saved_[i];
    s.target = targets[i];
    s.copy = ::fcntl(s.target, F_DUPFD_CLOEXEC, 3);
    s.silenced = ::dup2(devNull, s.target) >= 0;
  }
  ::close(devNull);
}

SilencedOutput::~SilencedOutput() {
  std::fflush(stdout);
  std::fflush(stderr);
  for (Saved& s : saved_) {
    if (!s.silenced) continue;
    if (s.copy >= 0) {
      ::dup2(s.copy, s.target);
      ::close(s.copy);
    } else {
      ::close(s.target);  // it was closed before: close it again
    }
  }
}

}  // namespace quistra::engines
