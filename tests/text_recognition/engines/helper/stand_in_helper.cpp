// A stand-in for Quistra's engine helper, for the tests of the helper recognizer: it
// speaks the helper's protocol (helper_protocol.h) on descriptors 3 and 4 and misbehaves
// as its one argument says, the way an engine can. No engine is linked.
//
//   report            answers an image of 1 x 1; its page is one line whose words say
//                     what it was started with: env=N, fds=0,1,2,3,4, as=BYTES,
//                     cpu=SOFT/HARD, core=N, stdin=PATH, stdout=PATH, stderr=PATH,
//                     sigpipe=default|ignored, blocked=N
//   echo              answers an image whose width is the number of bytes it got; its
//                     page is one line: the bytes' sum (mod 2^32) and count as words
//   noisy             echo, after writing a megabyte to standard output and error
//   crash-decoding    dies by SIGSEGV once it has the image
//   crash-reading     answers the decoding, then dies by SIGSEGV on the word to read
//   killed-mid-page   answers the decoding, sends half a page, then SIGKILLs itself
//   hang-decoding     waits for ever (using no processor time) once it has the image
//   hang-reading      answers the decoding, then waits for ever
//   spin-reading      answers the decoding, then computes for ever
//   allocate-reading  answers the decoding, then takes memory 64 MB at a time for ever
//   exit-decoding     exits with status 0 once it has the image, answering nothing
//   wrong-magic       answers the decoding with a message of another protocol
//   huge-page         answers the decoding, then a page frame stating 2^40 bytes
//   lying-page        answers the decoding, then a page claiming 2^32 - 1 lines
//   worker-reading    answers the decoding, then waits (using no processor time) for a
//                     worker it forked, which computes for 3 s; then its page is one
//                     line, "worked"
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text_recognition/engines/protocol/helper_protocol.h"

namespace {

using namespace quistra::engines;

bool readExactly(std::uint8_t* into, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::read(kHelperRequestFd, into, size);
    if (got <= 0) return false;
    into += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> receive() {
  std::uint8_t header[kFrameHeaderSize];
  if (!readExactly(header, sizeof header)) return std::nullopt;
  std::vector<std::uint8_t> payload(payloadSizeOf(std::span<const std::uint8_t, kFrameHeaderSize>(header)));
  if (!readExactly(payload.data(), payload.size())) return std::nullopt;
  return payload;
}

void writeAll(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(kHelperAnswerFd, bytes, size);
    if (written <= 0) std::exit(1);
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

void send(const std::vector<std::uint8_t>& payload) {
  const std::vector<std::uint8_t> header = frameHeader(payload.size());
  writeAll(header.data(), header.size());
  writeAll(payload.data(), payload.size());
}

std::string linkOf(const std::string& path) {
  char target[4096];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
}

std::string limitOf(int resource, bool hard = false) {
  rlimit limit{};
  ::getrlimit(static_cast<__rlimit_resource>(resource), &limit);
  const rlim_t value = hard ? limit.rlim_max : limit.rlim_cur;
  return value == RLIM_INFINITY ? "unlimited" : std::to_string(value);
}

std::vector<std::string> situation() {
  std::vector<std::string> words;
  int variables = 0;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) ++variables;
  words.push_back("env=" + std::to_string(variables));
  std::vector<int> fds;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const int fd = std::atoi(entry->d_name);
      if (fd != own) fds.push_back(fd);
    }
    ::closedir(dir);
  }
  std::sort(fds.begin(), fds.end());
  std::string list;
  for (int fd : fds) list += (list.empty() ? "" : ",") + std::to_string(fd);
  words.push_back("fds=" + list);
  words.push_back("as=" + limitOf(RLIMIT_AS));
  words.push_back("cpu=" + limitOf(RLIMIT_CPU) + "/" + limitOf(RLIMIT_CPU, true));
  words.push_back("core=" + limitOf(RLIMIT_CORE));
  words.push_back("stdin=" + linkOf("/proc/self/fd/0"));
  words.push_back("stdout=" + linkOf("/proc/self/fd/1"));
  words.push_back("stderr=" + linkOf("/proc/self/fd/2"));
  struct sigaction pipe {};
  ::sigaction(SIGPIPE, nullptr, &pipe);
  words.push_back(std::string("sigpipe=") + (pipe.sa_handler == SIG_IGN ? "ignored" : "default"));
  sigset_t blocked;
  ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
  int count = 0;
  for (int s = 1; s < NSIG; ++s) count += sigismember(&blocked, s) == 1;
  words.push_back("blocked=" + std::to_string(count));
  return words;
}

PageReading oneLine(const std::vector<std::string>& words) {
  PageReading page;
  page.width = page.height = 1000;
  LineReading line{90, {}};
  int x = 0;
  for (const std::string& word : words) {
    line.words.push_back({word, {x, 10, x + 50, 30}});
    x += 60;
  }
  page.lines.push_back(line);
  return page;
}

[[noreturn]] void forever() {
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  std::optional<std::vector<std::uint8_t>> image = receive();
  if (!image) return 1;
  const std::optional<std::span<const std::uint8_t>> bytes = parseImageMessage(*image);
  if (!bytes) return 1;

  if (mode == "crash-decoding") ::raise(SIGSEGV);
  if (mode == "hang-decoding") forever();
  if (mode == "exit-decoding") std::exit(0);
  if (mode == "wrong-magic") {
    std::vector<std::uint8_t> other = decodingMessage({true, 1, 1});
    other[0] ^= 0xff;
    send(other);
    forever();
  }

  std::uint32_t sum = 0;
  for (std::uint8_t b : *bytes) sum += b;
  const bool echoes = mode == "echo" || mode == "noisy";
  send(decodingMessage({true, echoes ? static_cast<std::int32_t>(bytes->size()) : 1, 1}));
  if (mode == "noisy") {
    const std::string noise(1 << 20, 'x');
    if (::write(1, noise.data(), noise.size()) < 0 || ::write(2, noise.data(), noise.size()) < 0) return 1;
  }
  if (!receive()) return 1;

  if (mode == "report") {
    send(pageMessage(oneLine(situation())));
  } else if (echoes) {
    send(pageMessage(oneLine({std::to_string(sum), std::to_string(bytes->size())})));
  } else if (mode == "crash-reading") {
    ::raise(SIGSEGV);
  } else if (mode == "killed-mid-page") {
    const std::vector<std::uint8_t> page = pageMessage(oneLine({"never", "whole"}));
    const std::vector<std::uint8_t> header = frameHeader(page.size());
    writeAll(header.data(), header.size());
    writeAll(page.data(), page.size() / 2);
    ::raise(SIGKILL);
  } else if (mode == "worker-reading") {
    const pid_t worker = ::fork();
    if (worker == 0) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
      volatile std::uint64_t turns = 0;
      while (std::chrono::steady_clock::now() < until) turns = turns + 1;
      ::_exit(0);
    }
    int status = 0;
    if (worker < 0 || ::waitpid(worker, &status, 0) != worker) return 1;
    send(pageMessage(oneLine({"worked"})));
  } else if (mode == "hang-reading") {
    forever();
  } else if (mode == "spin-reading") {
    volatile std::uint64_t turns = 0;
    for (;;) turns = turns + 1;
  } else if (mode == "allocate-reading") {
    std::vector<std::unique_ptr<char[]>> taken;
    for (;;) {
      taken.emplace_back(new char[64 << 20]);
      std::memset(taken.back().get(), 1, 64 << 20);
    }
  } else if (mode == "huge-page") {
    const std::vector<std::uint8_t> header = frameHeader(std::uint64_t{1} << 40);
    writeAll(header.data(), header.size());
    forever();
  } else if (mode == "lying-page") {
    std::vector<std::uint8_t> page = pageMessage(oneLine({"few"}));
    const std::uint32_t lines = 0xffffffff;
    std::memcpy(page.data() + 4 + 1 + 1 + 4 + 4, &lines, sizeof lines);  // magic, kind, read, width, height
    send(page);
    forever();
  }
  return 0;
}
