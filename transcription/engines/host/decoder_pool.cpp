#include "transcription/engines/host/decoder_pool.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/resource.h>
#include <system_error>

#include "transcription/engines/host/audio/audio_reader.h"
#include "transcription/engines/host/helper_processes.h"
#include "transcription/engines/protocol/decoder_protocol.h"
#include "transcription/speech_service.h"

#ifndef VELLORAN_DECODER_FROM_BIN
#error "VELLORAN_DECODER_FROM_BIN must name the decoder helper relative to the program's folder"
#endif

namespace velloran::engines {
namespace {

// Our descriptors sit above the helper's 3 to 4 + workers, so that placing one end for
// the helper cannot overwrite another. (The standard ones are never free: Velloran's entry
// takes any the host closed.)
int lowestFd(std::size_t workers) { return kFirstWorkerFd + static_cast<int>(workers); }

// The descriptors a run takes besides the pool's: the standard three, the audio file and
// the audio helper's pipe, and a few the libraries may open meanwhile.
constexpr std::size_t kOtherFds = 4;

// The workers the open-file limit leaves room for: each takes its socket's two ends, and
// raises the lowest descriptor the ends may take by one; the reports' pipe takes two.
std::size_t workersWithinFileLimit(std::size_t workers) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return workers;
  const rlim_t fixed = static_cast<rlim_t>(kFirstWorkerFd) + 2 + kOtherFds;
  if (limit.rlim_cur <= fixed + 3) return 1;  // the attempt says what is missing
  return std::clamp<std::size_t>(static_cast<std::size_t>((limit.rlim_cur - fixed) / 3), 1, workers);
}

// How long a trial load may take (a load takes well under a second).
constexpr std::chrono::seconds kTrialLoadDeadline{120};

// How long a feeder whose worker is gone waits for the loader to say how it ended.
constexpr std::chrono::seconds kEndingReportWait{2};

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int movedUp(int fd, int lowest) {
  if (fd < 0) return -1;
  if (fd >= lowest) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest);
  const int error = moved < 0 && errno == EINVAL ? EMFILE : errno;  // EINVAL: the limit lies below `lowest`
  ::close(fd);
  errno = error;
  return moved;
}

std::string modelFolder(const LanguageModel& model) {
  const std::size_t slash = model.acousticModel.rfind('/');
  return slash == std::string::npos || slash == 0 ? model.acousticModel : model.acousticModel.substr(0, slash);
}

std::exception_ptr loadFault(const LanguageModel& model, const std::string& how) {
  // Under an address-space limit, an engine that ends while loading has most likely met
  // it (PocketSphinx exits when an allocation fails): both causes are named.
  const std::string addressSpace = addressSpaceLimit();
  if (!addressSpace.empty() && how.rfind("the speech engine failed", 0) == 0) {
    return std::make_exception_ptr(SpeechServiceError(
        "The speech model for " + model.identifier + " in " + modelFolder(model) +
        " could not be loaded within the address-space limit of " + addressSpace + " (" + how +
        "); if the limit is not the cause, reinstall " + model.provider + "."));
  }
  return std::make_exception_ptr(SpeechServiceError("The speech model for " + model.identifier + " in " +
                                                    modelFolder(model) + " could not be loaded (" + how +
                                                    "): reinstall " + model.provider + "."));
}

std::exception_ptr decodeFault(const LanguageModel& model, const std::string& how) {
  return std::make_exception_ptr(SpeechServiceError("The speech engine stopped while decoding with the speech model for " +
                                                    model.identifier + " in " + modelFolder(model) + " (" + how +
                                                    "): reinstall " + model.provider + "."));
}

std::exception_ptr startFault(const std::string& program, int error) {
  return std::make_exception_ptr(SpeechServiceError(startFailure("The speech engine", program, error) + "."));
}

std::exception_ptr workersFault(int error) {
  return std::make_exception_ptr(
      SpeechServiceError(startFailure("The speech engine's workers", "velloran-decoder", error) + "."));
}

std::exception_ptr stallFault(const std::string& who, std::chrono::milliseconds bound) {
  return std::make_exception_ptr(SpeechServiceError(
      "The speech engine stopped making progress: " + who + " used no processor time for " + seconds(bound) +
      " while Velloran waited on it (it was stopped, or the machine is overloaded)."));
}

constexpr const char* kDamagedFiles = "its files are damaged or do not belong together";

// Starts the helper: standard streams on /dev/null (whatever the engine prints goes
// nowhere), its reports on 3, the workers' sockets from 4, no other descriptor, an empty
// environment, every signal at its default and none blocked. The helper is killed when
// the calling thread ends (PR_SET_PDEATHSIG). Returns its pid, or -1 with `error` set.
pid_t spawnHelper(const std::string& program, const LanguageModel& model, int statusWrite,
                  const std::vector<int>& workerEnds, int& error) {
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
  bool ready = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
               posix_spawn_file_actions_adddup2(&actions, statusWrite, kLoaderStatusFd) == 0;
  for (std::size_t i = 0; ready && i < workerEnds.size(); ++i) {
    ready = posix_spawn_file_actions_adddup2(&actions, workerEnds[i], kFirstWorkerFd + static_cast<int>(i)) == 0;
  }
  ready = ready &&
          posix_spawn_file_actions_addclosefrom_np(&actions, kFirstWorkerFd + static_cast<int>(workerEnds.size())) == 0 &&
          posix_spawnattr_setsigmask(&attributes, &none) == 0 && posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
          posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  const std::string parent = std::to_string(::getpid());
  const std::string workers = std::to_string(workerEnds.size());
  std::vector<char*> argv;
  for (const std::string* argument :
       {&program, &parent, &model.acousticModel, &model.languageModel, &model.dictionary, &workers}) {
    argv.push_back(const_cast<char*>(argument->c_str()));
  }
  argv.push_back(nullptr);
  char* emptyEnvironment[] = {nullptr};
  pid_t pid = -1;
  error = ready ? ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), emptyEnvironment) : ENOMEM;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return error == 0 ? pid : -1;
}

// Waits until the child has ended, leaving it unreaped (its pid stays its own).
siginfo_t waitForEnd(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  return info;
}

void reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::size_t availableCores() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    const int count = CPU_COUNT(&cpus);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

std::string installedDecoderProgram() { return installedHelper(VELLORAN_DECODER_FROM_BIN); }

void verifyModelLoads(const LanguageModel& model, const std::string& decoderProgram,
                      std::chrono::milliseconds stallBound) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) std::rethrow_exception(startFault(decoderProgram, errno));
  int statusRead = movedUp(fds[0], lowestFd(0));
  int statusWrite = movedUp(fds[1], lowestFd(0));
  int error = statusRead < 0 || statusWrite < 0 ? errno : 0;
  const pid_t pid = error == 0 ? spawnHelper(decoderProgram, model, statusWrite, {}, error) : -1;
  closeFd(statusWrite);
  if (pid < 0) {
    closeFd(statusRead);
    std::rethrow_exception(startFault(decoderProgram, error));
  }
  bool loaded = false;
  bool loadFailed = false;
  bool overran = false;
  bool stalled = false;
  const auto deadline = std::chrono::steady_clock::now() + kTrialLoadDeadline;
  StallWatch watch(pid, stallBound);
  std::vector<std::uint8_t> payload;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{statusRead, POLLIN, 0};
    const int n = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 500))) : 0;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && left.count() > 0) {
      if (!watch.stalled()) continue;
      stalled = true;
    }
    if (n <= 0) {
      overran = n == 0;
      break;
    }
    const FrameRead read = readFrame(statusRead, kMaxStatusPayload, payload);
    if (read != FrameRead::frame) {
      if (read != FrameRead::end) ::kill(pid, SIGKILL);  // it says what no loader says
      break;
    }
    const std::optional<LoaderStatus> status = parseStatusMessage(payload);
    if (status && status->kind == LoaderStatus::Kind::loaded) loaded = true;
    if (status && status->kind == LoaderStatus::Kind::loadFailed) loadFailed = true;
  }
  closeFd(statusRead);
  if (overran) ::kill(pid, SIGKILL);
  const siginfo_t ended = waitForEnd(pid);
  reap(pid);
  if (loaded && ended.si_code == CLD_EXITED && ended.si_status == 0) return;
  if (stalled) std::rethrow_exception(stallFault("its loader", stallBound));
  if (!loaded && !loadFailed && ended.si_code == CLD_EXITED && ended.si_status == 127) {
    throw SpeechServiceError(notLoaded("The speech engine", decoderProgram) + ".");
  }
  if (loadFailed) std::rethrow_exception(loadFault(model, kDamagedFiles));
  if (overran) std::rethrow_exception(loadFault(model, "it did not load within " +
                                                          std::to_string(kTrialLoadDeadline.count()) + " s"));
  std::rethrow_exception(loadFault(model, "the speech engine failed loading it: " + howItEnded(ended)));
}

DecoderPool::DecoderPool(LanguageModel model, std::string decoderProgram, std::size_t workers, ResultSink onResult,
                         FailureSink onFailure, std::chrono::milliseconds stallBound)
    : model_(std::move(model)),
      program_(std::move(decoderProgram)),
      workers_(workersWithinFileLimit(std::clamp<std::size_t>(workers, 1, kMaxWorkers))),
      queueLimit_(std::max<std::size_t>(2, workers_)),
      stallBound_(stallBound),
      onResult_(std::move(onResult)),
      onFailure_(std::move(onFailure)),
      workerPids_(workers_, -1),
      inFlight_(workers_, 0) {
  int error = 0;
  const int lowest = lowestFd(workers_);
  const auto opened = [&](int& fd) {
    if (fd < 0 && error == 0) error = errno;
    return fd >= 0;
  };
  for (std::size_t i = 0; i < workers_ && error == 0; ++i) {
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      error = errno;
      break;
    }
    sockets_.push_back(movedUp(pair[0], lowest));
    helperEnds_.push_back(movedUp(pair[1], lowest));
    opened(sockets_.back());
    opened(helperEnds_.back());
  }
  int status[2] = {-1, -1};
  if (error == 0 && ::pipe2(status, O_CLOEXEC) != 0) error = errno;
  if (error == 0) {
    statusRead_ = movedUp(status[0], lowest);
    statusWrite_ = movedUp(status[1], lowest);
    opened(statusRead_);
    opened(statusWrite_);
  }
  if (error != 0) {
    for (int& fd : helperEnds_) closeFd(fd);
    closeFd(statusWrite_);
    helperReaped_ = true;  // there is none
    fail(startFault(program_, error));
    return;
  }
  // A thread that cannot be started (the limit on processes and threads, or on the
  // address space, is reached) fails the pool like any other missing resource; the
  // threads already running see the failure and end.
  std::exception_ptr notStarted;
  try {
    supervisor_ = std::thread([this] { guarded([this] { supervise(); }); });
  } catch (const std::system_error& failure) {
    notStarted = std::make_exception_ptr(
        SpeechServiceError(startFailure("The speech engine's threads", program_, failure.code().value()) + "."));
  } catch (...) {
    notStarted = std::current_exception();
  }
  if (notStarted) {
    for (int& fd : helperEnds_) closeFd(fd);
    closeFd(statusWrite_);
    helperReaped_ = true;  // there is none
    fail(notStarted);
    return;
  }
  try {
    feeders_.reserve(workers_);
    for (std::size_t i = 0; i < workers_; ++i) feeders_.emplace_back([this, i] { guarded([this, i] { feed(i); }); });
  } catch (const std::system_error& failure) {
    fail(std::make_exception_ptr(SpeechServiceError(
        startFailure("The speech engine's threads", program_, failure.code().value()) + ".")));
  } catch (...) {
    fail(std::current_exception());  // memory for a thread: the threads running see it and end
  }
}

// A thread of the pool that meets an exception (memory that cannot be had, say) fails the
// pool with it instead of ending the program.
void DecoderPool::guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    fail(std::current_exception());
  }
}

DecoderPool::~DecoderPool() {
  cancel();
  for (std::thread& feeder : feeders_) {
    if (feeder.joinable()) feeder.join();
  }
  if (supervisor_.joinable()) supervisor_.join();
  for (int& fd : sockets_) closeFd(fd);
  for (int& fd : helperEnds_) closeFd(fd);
  closeFd(statusRead_);
  closeFd(statusWrite_);
}

void DecoderPool::submit(AudioChunk chunk) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.size() < queueLimit_ || failure_ || closed_; });
  if (failure_) std::rethrow_exception(failure_);
  if (closed_) return;
  waiting_.push_back(std::move(chunk));
  changed_.notify_all();
}

void DecoderPool::finish() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
  for (std::thread& feeder : feeders_) {
    if (feeder.joinable()) feeder.join();
  }
  {
    // Every chunk is decoded: the workers see their sockets end and exit, then the loader.
    std::lock_guard lock(mutex_);
    shutDownLocked(false);
  }
  if (supervisor_.joinable()) supervisor_.join();
}

void DecoderPool::cancel() {
  {
    std::lock_guard lock(mutex_);
    waiting_.clear();
    closed_ = true;
    cancelled_ = true;
    shutDownLocked(true);
  }
  changed_.notify_all();
}

void DecoderPool::shutDownLocked(bool kill) {
  shutDown_ = true;
  for (int fd : sockets_) {
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  }
  if (kill && helper_ > 0 && !helperReaped_) ::kill(helper_, SIGKILL);  // its workers die with it
}

// Runs in a thread of its own for the helper's whole life, so that the helper, which
// dies with the thread that started it, lives exactly as long as the pool needs it.
void DecoderPool::supervise() {
  int error = 0;
  const pid_t pid = spawnHelper(program_, model_, statusWrite_, helperEnds_, error);
  {
    std::lock_guard lock(mutex_);
    for (int& fd : helperEnds_) closeFd(fd);  // only the helper holds them now
    closeFd(statusWrite_);
    helper_ = pid;
    if (pid < 0) helperReaped_ = true;
    if (pid > 0 && (cancelled_ || failure_)) ::kill(pid, SIGKILL);
  }
  if (pid < 0) {
    fail(startFault(program_, error));
    return;
  }
  bool loadFailed = false;
  std::vector<std::uint8_t> payload;
  FrameRead read = FrameRead::frame;
  while ((read = waitForReport(pid) ? readFrame(statusRead_, kMaxStatusPayload, payload) : FrameRead::end) ==
         FrameRead::frame) {
    const std::optional<LoaderStatus> status = parseStatusMessage(payload);
    if (!status || (status->kind >= LoaderStatus::Kind::workerStarted && status->worker >= workers_)) {
      fail(decodeFault(model_, "its loader sent a report that is not one"));
    } else if (status->kind == LoaderStatus::Kind::loaded) {
      std::lock_guard lock(mutex_);
      loaded_ = true;
    } else if (status->kind == LoaderStatus::Kind::workerStarted) {
      std::lock_guard lock(mutex_);
      workerPids_[status->worker] = static_cast<pid_t>(status->value);
    } else if (status->kind == LoaderStatus::Kind::workerNotStarted) {
      fail(workersFault(status->value));
    } else if (status->kind == LoaderStatus::Kind::loadFailed) {
      loadFailed = true;
      fail(loadFault(model_, kDamagedFiles));
    } else {
      fail(decodeFault(model_, "a worker ended: " + howItEnded(status->exited, status->value)));
    }
  }
  // A report cut or too long: the loader is not to be trusted further (and is killed).
  if (read != FrameRead::end) fail(decodeFault(model_, "its loader sent a report that is not one"));
  // The loader closed its reports: it has ended, or is about to.
  const siginfo_t ended = waitForEnd(pid);
  bool loaded = false;
  {
    std::lock_guard lock(mutex_);
    loaded = loaded_;
  }
  if (!loaded && !loadFailed && ended.si_code == CLD_EXITED && ended.si_status == 127) {
    fail(std::make_exception_ptr(SpeechServiceError(notLoaded("The speech engine", program_) + ".")));
  } else if (!loaded && !loadFailed) {
    fail(loadFault(model_, "the speech engine failed loading it: " + howItEnded(ended)));
  } else if (!(ended.si_code == CLD_EXITED && ended.si_status == 0)) {
    fail(decodeFault(model_, "its loader ended: " + howItEnded(ended)));
  }
  {
    std::lock_guard lock(mutex_);
    reap(pid);
    helperReaped_ = true;
  }
  changed_.notify_all();
}

// Waits for the loader's next report (or its end), and meanwhile for the stall check:
// while the model loads, the loader must use processor time; while a worker has a chunk,
// that worker (the loader, until it has said the worker's pid); once the pool is shut
// down, the loader and its workers, which then end. Idle workers and a loader that waits
// for them are not looked at. False when the pool has failed and the reports are not
// read further.
bool DecoderPool::waitForReport(pid_t loader) {
  StallWatch loading(loader, stallBound_);
  StallWatch ending(loader, stallBound_, /*withChildren=*/true);
  std::vector<std::optional<StallWatch>> watches(workers_);
  std::vector<unsigned> watched(workers_, 0);
  for (;;) {
    pollfd ready{statusRead_, POLLIN, 0};
    const int n = ::poll(&ready, 1, 500);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // the read says what it is
    std::unique_lock lock(mutex_);
    if (failure_ || cancelled_) return true;  // the loader is killed: its end follows
    if (!loaded_) {
      lock.unlock();
      if (loading.stalled()) fail(stallFault("its loader, loading the model,", stallBound_));
      continue;
    }
    if (shutDown_) {
      lock.unlock();
      if (ending.stalled()) fail(stallFault("its loader, ending,", stallBound_));
      continue;
    }
    std::vector<std::pair<std::size_t, pid_t>> busy;
    for (std::size_t i = 0; i < workers_; ++i) {
      if (inFlight_[i] % 2 == 0) {
        watches[i].reset();
        continue;
      }
      const pid_t pid = workerPids_[i] > 0 ? workerPids_[i] : loader;
      if (!watches[i] || watched[i] != inFlight_[i]) watches[i].emplace(pid, stallBound_);
      watched[i] = inFlight_[i];
      busy.push_back({i, pid});
    }
    lock.unlock();
    for (const auto& [i, pid] : busy) {
      if (watches[i]->stalled()) {
        fail(stallFault(pid == loader ? std::string("its loader, starting a worker,") : "a worker, decoding,", stallBound_));
        break;
      }
    }
  }
}

void DecoderPool::feed(std::size_t worker) {
  const int socket = sockets_[worker];
  std::vector<std::uint8_t> payload;
  for (;;) {
    AudioChunk chunk;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !waiting_.empty() || closed_ || failure_ || cancelled_; });
      if (waiting_.empty() || failure_ || cancelled_) return;
      // The longest first; of equal ones, the earliest.
      const auto next = std::max_element(waiting_.begin(), waiting_.end(), [](const AudioChunk& a, const AudioChunk& b) {
        return a.samples.size() != b.samples.size() ? a.samples.size() < b.samples.size() : a.firstSample > b.firstSample;
      });
      chunk = std::move(*next);
      waiting_.erase(next);
      ++inFlight_[worker];  // odd while the worker has a chunk
    }
    changed_.notify_all();
    const std::size_t beforeCount = std::min(chunk.before.size(), kMaxBeforeSamples);
    const std::vector<std::uint8_t> prefix = chunkPrefix(beforeCount);
    const std::span<const std::uint8_t> before(
        reinterpret_cast<const std::uint8_t*>(chunk.before.data() + (chunk.before.size() - beforeCount)),
        beforeCount * sizeof(std::int16_t));
    const std::span<const std::uint8_t> samples(reinterpret_cast<const std::uint8_t*>(chunk.samples.data()),
                                                chunk.samples.size() * sizeof(std::int16_t));
    const FrameRead answer =
        writeFrame(socket, {prefix, before, samples}) ? readFrame(socket, kMaxWordsPayload, payload) : FrameRead::end;
    {
      std::lock_guard lock(mutex_);
      ++inFlight_[worker];
    }
    if (answer == FrameRead::end || answer == FrameRead::broken) {
      lostWorker(worker);
      return;
    }
    const std::int64_t chunkMs = static_cast<std::int64_t>(chunk.samples.size()) * 1000 / kEngineSampleRate;
    std::optional<std::vector<EngineWord>> words;
    if (answer == FrameRead::frame) words = parseWordsMessage(payload, chunkMs);
    if (!words) {
      fail(decodeFault(model_, "a worker answered something that is not a decoding"));
      return;
    }
    const std::int64_t offsetMs = chunk.firstSample * 1000 / kEngineSampleRate;
    for (EngineWord& word : *words) {
      word.startMs += offsetMs;
      word.endMs += offsetMs;
    }
    try {
      onResult_(chunk.sequence, std::move(*words));
    } catch (...) {
      fail(std::current_exception());
      return;
    }
  }
}

// A worker that is gone without answering: the loader says how it ended, unless the run
// is over or failed already.
void DecoderPool::lostWorker(std::size_t) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kEndingReportWait, [this] { return failure_ || cancelled_ || helperReaped_; });
    if (failure_ || cancelled_) return;
  }
  fail(decodeFault(model_, "a worker ended without answering"));
}

// The first failure stops the pool: queued chunks are dropped, the helper is killed,
// submit() rethrows it, and the results' reader receives it. After a cancel, nothing is
// a failure.
void DecoderPool::fail(std::exception_ptr error) {
  {
    std::lock_guard lock(mutex_);
    if (failure_ || cancelled_) return;
    failure_ = error;
    waiting_.clear();
    shutDownLocked(true);
  }
  changed_.notify_all();
  onFailure_(error);
}

}  // namespace velloran::engines
