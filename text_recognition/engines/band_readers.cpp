/*
 * Splits the reading of a page between the calling process and forked children, then joins the
 * lines into one reading. The reader is started before any fork, so every child inherits an engine
 * that is ready. Each child sends a serialised reading down its own pipe and reports success
 * through its exit status; the parent drains the pipe, reaps the child and parses the message. A
 * band that got no child is read by the parent itself. One failed band fails the page, but only
 * after every child has been reaped.
 */
#include "text_recognition/engines/band_readers.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "text_recognition/engines/helper_protocol.h"

namespace quistra::engines {
namespace {

// White rows laid above and below a band: the engine loses lines that touch the edge of
// its image.
constexpr int kBandMargin = 10;

// Rows run from band.top up to but not including band.bottom: a band 200 to 500 gives 300 rows,
// 320 with the margins. The sides get no border, so x coordinates need no correction later.
PixHandle bandOf(PIX* page, const Band& band) {
  BOX* box = boxCreate(0, band.top, pixGetWidth(page), band.bottom - band.top);
  if (box == nullptr) return nullptr;
  PixHandle clipped(pixClipRectangle(page, box, nullptr));
  boxDestroy(&box);
  if (!clipped) return nullptr;
  return PixHandle(pixAddBorderGeneral(clipped.get(), 0, 0, kBandMargin, kBandMargin, 255));
}

std::optional<PageReading> readBand(TesseractPageReader& reader, PIX* page, const Band& band, PageLayout layout) {
  PixHandle pix = bandOf(page, band);
  if (!pix) return std::nullopt;
  std::optional<PageReading> reading = reader.read(pix.get(), layout);
  if (!reading) return std::nullopt;
  for (LineReading& line : reading->lines) {
    for (WordReading& word : line.words) {
      // Moves a box from the bordered strip back to the page. For a band 200 to 500, a top of 50
      // becomes 240, while a top of 4 falls in the margin, gives 194 and is clamped to 200. The
      // bottom is clamped from the new top, so a box never turns upside down.
      word.box.top = std::clamp(word.box.top + band.top - kBandMargin, band.top, band.bottom);
      word.box.bottom = std::clamp(word.box.bottom + band.top - kBandMargin, word.box.top, band.bottom);
    }
  }
  return reading;
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The end comes only once every copy of the pipe's write end is closed. An error ends the loop
// too, so the result may be a cut message.
std::vector<std::uint8_t> readToEnd(int fd) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

// The processor seconds each of `workers` may use: an equal share of what the
// helper's own soft limit leaves; 0 when it has none.
rlim_t workerCpuShare(std::size_t workers) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_CPU, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // The added second allows for the dropped fractions. With a limit of 100, 20 user and 3 system
  // seconds, 24 count as used and 76 are left: 19 for each of 4 workers.
  const rlim_t used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
  const rlim_t left = limit.rlim_cur > used ? limit.rlim_cur - used : 1;
  // At least 1, because runWorker takes 0 to mean no limit.
  return std::max<rlim_t>(1, left / workers);
}

// A worker's run: never returns.
[[noreturn]] void runWorker(TesseractPageReader& reader, PIX* page, const Band& band, PageLayout layout, int answer, pid_t helper,
                            std::span<const int> closed, rlim_t cpuSeconds) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != helper) ::_exit(1);  // the helper died before the line above
  for (const int fd : closed) ::close(fd);
  if (cpuSeconds != 0) {
    // A forked child's processor time starts at zero, so the share is set as it stands. The soft
    // limit raises SIGXCPU, the hard one a second later kills.
    const rlimit share{cpuSeconds, cpuSeconds + 1};
    ::setrlimit(RLIMIT_CPU, &share);
  }
  int status = 1;
  // An exception must not unwind into the child's copy of the helper's stack; it leaves the status
  // at 1.
  try {
    const std::optional<PageReading> reading = readBand(reader, page, band, layout);
    if (reading && writeAll(answer, pageMessage(reading))) status = 0;
  } catch (...) {
  }
  ::_exit(status);
}

// Entry i belongs to band i. A pid of -1 marks a band without a worker, which readBands reads
// itself.
struct Worker {
  pid_t pid = -1;
  int answer = -1;
};

}  // namespace

std::optional<PageReading> readBands(TesseractPageReader& reader, PIX* page, const std::vector<Band>& bands,
                                     PageLayout layout, std::span<const int> closedInWorkers) {
  if (page == nullptr || bands.empty()) return std::nullopt;
  if (bands.size() == 1) return readBand(reader, page, bands.front(), layout);
  if (!reader.start()) return std::nullopt;

  // The divisor counts all bands, as the helper spends time on the first one.
  const rlim_t cpuShare = workerCpuShare(bands.size());
  const pid_t helper = ::getpid();
  std::vector<Worker> workers(bands.size());
  for (std::size_t i = 1; i < bands.size(); ++i) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) continue;  // read in the helper instead
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ends[0]);
      // Drops the inherited read ends of earlier workers, so that only the helper holds them.
      for (std::size_t j = 1; j < i; ++j) {
        if (workers[j].answer >= 0) ::close(workers[j].answer);
      }
      runWorker(reader, page, bands[i], layout, ends[1], helper, closedInWorkers, cpuShare);
    }
    ::close(ends[1]);
    if (pid < 0) {
      ::close(ends[0]);
      continue;
    }
    workers[i] = Worker{pid, ends[0]};
  }

  std::optional<PageReading> page0 = readBand(reader, page, bands.front(), layout);
  bool failed = !page0;
  std::vector<std::optional<PageReading>> readings(bands.size());
  for (std::size_t i = 1; i < bands.size(); ++i) {
    Worker& worker = workers[i];
    if (worker.pid < 0) {
      if (!failed) readings[i] = readBand(reader, page, bands[i], layout);
      failed = failed || !readings[i];
      continue;
    }
    // Drained before waitpid: a worker whose message exceeds the pipe's capacity blocks in write
    // until someone reads, and waiting first would hang both.
    const std::vector<std::uint8_t> message = readToEnd(worker.answer);
    ::close(worker.answer);
    int status = 0;
    while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::optional<std::optional<PageReading>> parsed = parsePageMessage(message);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !parsed || !*parsed) {
      // The loop goes on after a failure so that the remaining pipes are closed and their workers
      // reaped.
      failed = true;
      continue;
    }
    readings[i] = std::move(**parsed);
  }
  if (failed) return std::nullopt;
  PageReading whole = std::move(*page0);
  whole.width = pixGetWidth(page);
  whole.height = pixGetHeight(page);
  for (std::size_t i = 1; i < bands.size(); ++i) {
    for (LineReading& line : readings[i]->lines) whole.lines.push_back(std::move(line));
  }
  return whole;
}

}  // namespace quistra::engines
