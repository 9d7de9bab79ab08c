#include "transcription/engines/host/audio/audio_reader.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "transcription/engines/host/helper_processes.h"
#include "transcription/engines/protocol/audio_protocol.h"
#include "transcription/engines/protocol/decoder_protocol.h"
#include "transcription/speech_service.h"

#ifndef VELLORAN_AUDIO_FROM_BIN
#error "VELLORAN_AUDIO_FROM_BIN must name the audio helper relative to the program's folder"
#endif

namespace velloran::engines {
namespace {

[[noreturn]] void failToOpen(const std::string& path, const std::string& reason) {
  throw SpeechServiceError("The audio file \"" + path + "\" could not be opened: " + reason + ".");
}

[[noreturn]] void failToRead(const std::string& path, const std::string& reason) {
  throw SpeechServiceError("The audio file \"" + path + "\" could not be read: " + reason + ".");
}

// Opens the path as a file, never as an FFmpeg URL ("10:30.wav", "file:x.wav", "pipe:0"
// are file names like any other). Only a regular file is an audio file here: a FIFO or
// a device would block the open or the read for ever (a FIFO without a writer, which
// O_NONBLOCK keeps from blocking the open) or never end (/dev/zero). Returns the
// descriptor.
int openReadableFile(const std::string& path) {
  if (path.empty()) failToOpen(path, "no path was given");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error == EMFILE || error == ENFILE) failToOpen(path, "the limit on open files is reached (" + std::string(std::strerror(error)) + ")");
    failToOpen(path, std::strerror(error));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    failToOpen(path, std::strerror(error));
  }
  if (S_ISDIR(info.st_mode) || !S_ISREG(info.st_mode)) {
    ::close(fd);
    failToOpen(path, S_ISDIR(info.st_mode) ? "it is a folder, not a file" : "it is not a regular file");
  }
  // The helper reads it blocking, as a regular file is read.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Starts the helper: standard streams on /dev/null, the file on 3, its messages on 4, no
// other descriptor, an empty environment (no OMP_* or GOMP_* variable reaches the OpenMP
// runtime FFmpeg loads), every signal at its default and none blocked. Returns its pid,
// or -1 with `error` set.
pid_t spawnAudioHelper(const std::string& program, const std::string& path, int file, int messages, int& error) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if ((error = posix_spawn_file_actions_init(&actions)) != 0) return -1;
  if ((error = posix_spawnattr_init(&attributes)) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  // The sources lie above 4 (moved there by the caller), so placing one cannot overwrite
  // the other.
  const bool ready = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                     posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
                     posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
                     posix_spawn_file_actions_adddup2(&actions, file, kAudioFileFd) == 0 &&
                     posix_spawn_file_actions_adddup2(&actions, messages, kAudioMessagesFd) == 0 &&
                     posix_spawn_file_actions_addclosefrom_np(&actions, kAudioMessagesFd + 1) == 0 &&
                     posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                     posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
                     posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  const std::string parent = std::to_string(::getpid());
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(parent.c_str()),
                  const_cast<char*>(path.c_str()), nullptr};
  char* emptyEnvironment[] = {nullptr};
  pid_t pid = -1;
  error = ready ? ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, emptyEnvironment) : ENOMEM;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return error == 0 ? pid : -1;
}

// fd moved to a descriptor above the helper's 3 and 4, close-on-exec; -1 on failure (fd
// is closed either way).
int movedAboveHelperFds(int fd) {
  if (fd < 0) return -1;
  if (fd > kAudioMessagesFd) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kAudioMessagesFd + 1);
  const int error = moved < 0 && errno == EINVAL ? EMFILE : errno;  // EINVAL: the limit lies below 5
  ::close(fd);
  errno = error;
  return moved;
}

}  // namespace

std::string installedAudioProgram() { return installedHelper(VELLORAN_AUDIO_FROM_BIN); }

struct AudioReader::State {
  std::string path;
  std::string program;
  std::chrono::milliseconds stallBound{0};
  int messages = -1;
  pid_t helper = -1;
  int rate = 0;
  std::int64_t samples = 0;
  bool ended = false;
  std::vector<std::uint8_t> payload;

  ~State() {
    if (messages >= 0) ::close(messages);
    if (helper > 0) {
      ::kill(helper, SIGKILL);
      int status = 0;
      while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }

  // How the helper ended, once it has closed its messages without finishing.
  siginfo_t helperEnding() {
    siginfo_t info{};
    if (helper <= 0) return info;
    while (::waitid(P_PID, static_cast<id_t>(helper), &info, WEXITED) != 0 && errno == EINTR) {
    }
    helper = -1;
    return info;
  }

  // Reads `size` bytes from the messages (non-blocking), waiting while the helper makes
  // progress: a helper stopped in the middle of a frame is a stall like any other. How many
  // it got before the end of the pipe.
  std::size_t readWatched(std::uint8_t* into, std::size_t size, StallWatch& watch, bool& stalled) {
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::read(messages, into + got, size - got);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
        watch.progressed();
      } else if (n == 0) {
        break;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        const WaitOutcome waited = waitReadable(messages, watch);
        if (waited == WaitOutcome::stalled) {
          stalled = true;
          break;
        }
        if (waited == WaitOutcome::failed) break;
      } else if (errno != EINTR) {
        break;
      }
    }
    return got;
  }

  FrameRead readWatchedFrame(StallWatch& watch, bool& stalled) {
    std::uint8_t header[kFrameHeaderSize];
    const std::size_t got = readWatched(header, sizeof header, watch, stalled);
    if (stalled) return FrameRead::broken;
    if (got == 0) return FrameRead::end;
    if (got < sizeof header) return FrameRead::broken;
    const std::uint64_t size = payloadSizeOf(std::span<const std::uint8_t, kFrameHeaderSize>(header));
    if (size > kMaxAudioPayload) return FrameRead::oversized;
    payload.resize(static_cast<std::size_t>(size));
    if (readWatched(payload.data(), payload.size(), watch, stalled) < payload.size()) return FrameRead::broken;
    return FrameRead::frame;
  }

  // The next message; throws with `opening`'s wording when the helper stalls, ends or
  // says something that is no message.
  AudioMessage next(bool opening) {
    const auto fail = [&](const std::string& reason) {
      if (opening) failToOpen(path, reason);
      failToRead(path, reason);
    };
    StallWatch watch(helper, stallBound);
    bool stalled = false;
    const FrameRead read = readWatchedFrame(watch, stalled);
    if (stalled) {
      ::kill(helper, SIGKILL);
      fail("the audio decoder stopped making progress (it used no processor time for " + seconds(stallBound) +
           "; it was stopped, or the machine is overloaded)");
    }
    if (read == FrameRead::oversized) {
      ::kill(helper, SIGKILL);
      fail("the audio decoder sent something that is not a message");
    }
    if (read == FrameRead::end || read == FrameRead::broken) {
      if (read == FrameRead::broken && helper > 0) ::kill(helper, SIGKILL);
      siginfo_t info = helperEnding();
      if (opening && info.si_code == CLD_EXITED && info.si_status == 127) fail(notLoaded("the audio decoder", program));
      fail("the audio decoder ended before it finished (" + howItEnded(info) + ")");
    }
    std::optional<AudioMessage> message;
    if (read == FrameRead::frame) message = parseAudioMessage(payload);
    if (!message) {
      ::kill(helper, SIGKILL);
      fail("the audio decoder sent something that is not a message");
    }
    if (message->kind == AudioMessage::Kind::failed) {
      if (message->whileOpening) failToOpen(path, message->reason);
      failToRead(path, message->reason);
    }
    return std::move(*message);
  }
};

AudioReader::AudioReader(const std::string& path, std::string program, std::chrono::milliseconds stallBound)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.path = path;
  s.stallBound = stallBound;
  if (program.empty()) program = installedAudioProgram();
  s.program = program;
  int file = movedAboveHelperFds(openReadableFile(path));
  int fds[2] = {-1, -1};
  const bool piped = file >= 0 && ::pipe2(fds, O_CLOEXEC) == 0;
  int error = piped ? 0 : errno;
  s.messages = piped ? movedAboveHelperFds(fds[0]) : -1;
  const int write = piped ? movedAboveHelperFds(fds[1]) : -1;
  if (piped && (s.messages < 0 || write < 0)) error = errno;
  if (error == 0 && ::fcntl(s.messages, F_SETFL, ::fcntl(s.messages, F_GETFL) | O_NONBLOCK) != 0) error = errno;
  if (error == 0) s.helper = spawnAudioHelper(program, path, file, write, error);
  if (file >= 0) ::close(file);
  if (write >= 0) ::close(write);
  if (error != 0) failToOpen(path, startFailure("the audio decoder", program, error));
  const AudioMessage opened = s.next(/*opening=*/true);
  if (opened.kind != AudioMessage::Kind::opened) {
    ::kill(s.helper, SIGKILL);
    failToOpen(path, "the audio decoder sent something that is not a message");
  }
  s.rate = opened.rate;
}

AudioReader::~AudioReader() = default;

bool AudioReader::read(std::vector<std::int16_t>& out) {
  State& s = *state_;
  while (!s.ended) {
    AudioMessage message = s.next(/*opening=*/false);
    if (message.kind == AudioMessage::Kind::end) {
      s.ended = true;
      s.samples = message.sourceSamples;
      s.rate = message.rate;
      break;  // the helper exits now; it is reaped with the reader
    }
    if (message.kind != AudioMessage::Kind::samples) {
      ::kill(s.helper, SIGKILL);
      failToRead(s.path, "the audio decoder sent something that is not a message");
    }
    if (message.samples.empty()) continue;
    out.insert(out.end(), message.samples.begin(), message.samples.end());
    return true;
  }
  return false;
}

std::int64_t AudioReader::sourceSamples() const { return state_->samples; }
int AudioReader::sourceRate() const { return state_->rate; }
const std::string& AudioReader::path() const { return state_->path; }

}  // namespace velloran::engines
