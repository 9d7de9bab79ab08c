// A decoder helper that speaks the helper's protocol but misbehaves as its dictionary
// argument says, to test what Velloran makes of a helper it cannot trust:
//
//   exit-while-loading    the loader exits with status 1 before it reports
//   crash-while-loading   the loader dies by SIGSEGV before it reports
//   crash-on-chunk        a worker dies by SIGSEGV on its first chunk
//   exit-on-chunk         a worker exits with status 0 on its first chunk, answering nothing
//   nonsense              a worker answers a word that ends long after its chunk
//   oversized             a worker announces an answer of 1 TiB
//   slow                  a worker takes a minute over each chunk
//   words                 a worker answers "hello" over each chunk's first 100 ms
//   stop-while-loading    the loader stops itself (SIGSTOP) before it reports
//   stop-on-chunk         a worker stops itself (SIGSTOP) on its first chunk
//   no-workers            the loader reports that it could not fork a worker (EAGAIN)
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "transcription/engines/protocol/decoder_protocol.h"

using namespace velloran::engines;

namespace {

// Dies by SIGSEGV, as the engine does on a damaged model (past any handler a sanitizer set).
[[noreturn]] void crash() {
  std::signal(SIGSEGV, SIG_DFL);
  std::raise(SIGSEGV);
  ::_exit(70);
}

void report(const LoaderStatus& status) {
  const std::vector<std::uint8_t> message = statusMessage(status);
  writeFrame(kLoaderStatusFd, {message});
}

int work(const std::string& mode, int socket) {
  std::vector<std::uint8_t> payload;
  for (;;) {
    if (readFrame(socket, kMaxChunkPayload, payload) != FrameRead::frame) return 0;
    const auto chunk = parseChunkMessage(payload);
    if (!chunk) return 3;
    const std::int64_t chunkMs = static_cast<std::int64_t>(chunk->samples.size()) * 1000 / 16000;
    if (mode == "crash-on-chunk") crash();
    if (mode == "exit-on-chunk") return 0;
    if (mode == "stop-on-chunk") ::raise(SIGSTOP);
    if (mode == "slow") ::sleep(60);
    if (mode == "oversized") {
      const std::vector<std::uint8_t> header = frameHeader(std::uint64_t{1} << 40);
      if (::write(socket, header.data(), header.size()) < 0) return 0;
      ::sleep(60);
    }
    std::vector<EngineWord> words{{"hello", 0, 100}};
    if (mode == "nonsense") words[0].endMs = chunkMs + 10000;
    const std::vector<std::uint8_t> answer = wordsMessage(words);
    if (!writeFrame(socket, {answer})) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc != 6) return 64;
  std::signal(SIGPIPE, SIG_IGN);
  const std::string mode = argv[4];
  const int workers = std::atoi(argv[5]);
  if (mode == "exit-while-loading") ::_exit(1);
  if (mode == "crash-while-loading") crash();
  if (mode == "stop-while-loading") ::raise(SIGSTOP);
  report({LoaderStatus::Kind::loaded, 0, false, 100});
  if (mode == "no-workers") {
    report({LoaderStatus::Kind::workerNotStarted, 0, false, EAGAIN});
    ::pause();
  }
  std::vector<pid_t> children;
  for (int i = 0; i < workers; ++i) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close(kLoaderStatusFd);
      ::_exit(work(mode, kFirstWorkerFd + i));
    }
    children.push_back(child);
    report({LoaderStatus::Kind::workerStarted, static_cast<std::uint32_t>(i), false, child});
  }
  for (int i = 0; i < workers; ++i) ::close(kFirstWorkerFd + i);
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, 0);
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) break;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
    for (int i = 0; i < workers; ++i) {
      if (children[static_cast<std::size_t>(i)] == ended) {
        report({LoaderStatus::Kind::workerEnded, static_cast<std::uint32_t>(i), WIFEXITED(status) != 0,
                WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)});
      }
    }
  }
  ::_exit(0);
}
