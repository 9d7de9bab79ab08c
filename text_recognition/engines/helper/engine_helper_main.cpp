// quistra-engine: the engine helper of Quistra (engine_helper.h). Not for running by
// hand: Quistra starts it with an empty environment, its standard streams on /dev/null
// and its messages on descriptors 3 and 4. Arguments are ignored.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <exception>

#include "text_recognition/engines/helper/engine_helper.h"
#include "text_recognition/engines/protocol/helper_protocol.h"

int main() {
  // Never outlive Quistra: killed with it, even in the middle of a reading. If it died
  // before this line, its end of the request pipe is closed already, and the first read
  // below ends the run.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  int status = 1;
  try {
    status = quistra::engines::runEngineHelper(quistra::engines::kHelperRequestFd, quistra::engines::kHelperAnswerFd);
  } catch (...) {
    // An exhausted address space (std::bad_alloc) or an engine's exception: the pipe
    // closes without a whole answer, which Quistra takes for a failure.
  }
  // The answer is out: nothing the engines would do on the way out (their destructors,
  // the OpenMP runtime's) is worth waiting for.
  ::_exit(status);
}
