#include "text_recognition/engines/helper/read/band_readers.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string_view>

#include "text_recognition/engines/protocol/helper_protocol.h"
#include "text_recognition/engines/helper/common/pipe_io.h"
#include "text_recognition/engines/helper/read/characters.h"
#include "text_recognition/engines/helper/read/stray_readings.h"

namespace quistra::engines {
namespace {

// A block is clipped with this many pixels of the page around its ink (the faint edges
// of its letters), and laid on white this wide: the engine loses lines that touch the
// edge of its image.
constexpr int kBlockEdge = 2;
constexpr int kBlockMargin = 10;
// Ink pixels of a few letters; the share of a block's ink its words should hold.
constexpr std::uint64_t kInkForAWord = 200;
constexpr double kLeastCoveredInk = 0.6;
constexpr int kBlockInkLevel = 200;  // as the blocks were cut

// The share of the ink of an image that lies in the boxes of the words read on it.
double inkCovered(PIX* image, const PageReading& reading) {
  PixHandle ink(pixThresholdToBinary(image, kBlockInkLevel));
  PixHandle boxes(pixCreate(pixGetWidth(image), pixGetHeight(image), 1));
  if (!ink || !boxes) return 1.0;
  l_int32 all = 0;
  pixCountPixels(ink.get(), &all, nullptr);
  if (all == 0) return 1.0;
  for (const LineReading& line : reading.lines) {
    for (const WordReading& word : line.words) {
      const PixelBox& b = word.box;
      pixRasterop(boxes.get(), b.left, b.top, b.right - b.left, b.bottom - b.top, PIX_SET, nullptr, 0, 0);
    }
  }
  pixAnd(boxes.get(), boxes.get(), ink.get());
  l_int32 inside = 0;
  pixCountPixels(boxes.get(), &inside, nullptr);
  return double(inside) / double(all);
}

// The block's rectangle of the page, with its edge.
Block withEdge(PIX* page, const Block& block) {
  Block b = block;
  b.left = std::max(0, b.left - kBlockEdge);
  b.top = std::max(0, b.top - kBlockEdge);
  b.right = std::min(pixGetWidth(page), b.right + kBlockEdge);
  b.bottom = std::min(pixGetHeight(page), b.bottom + kBlockEdge);
  return b;
}

PixHandle blockOf(PIX* page, const Block& b) {
  BOX* box = boxCreate(b.left, b.top, b.right - b.left, b.bottom - b.top);
  if (box == nullptr) return nullptr;
  PixHandle clipped(pixClipRectangle(page, box, nullptr));
  boxDestroy(&box);
  if (!clipped) return nullptr;
  return PixHandle(pixAddBorder(clipped.get(), kBlockMargin, 255));
}

}  // namespace

double sureness(const PageReading& reading) {
  double weighted = 0, letters = 0;
  for (const LineReading& line : reading.lines) {
    for (const WordReading& word : line.words) {
      weighted += double(word.confidence) * double(word.text.size());
      letters += double(word.text.size());
    }
  }
  return letters > 0 ? weighted / letters : 0;
}

double sureLetters(const PageReading& reading) {
  double letters = 0;
  for (const LineReading& line : reading.lines) {
    for (const WordReading& word : line.words) letters += double(word.confidence) / 100 * double(word.text.size());
  }
  return letters;
}

namespace {

// Whether the UTF-8 text holds a letter or a digit (an invalid or cut sequence ends it).
bool holdsLetterOrDigit(std::string_view text) {
  bool holds = false;
  forEachCharacter(text, [&holds](unsigned code) {
    const bool ascii = (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
    // Latin-1's signs and the punctuation, arrow and shape blocks are no letters.
    holds = ascii || (code >= 0xc0 && (code < 0x2000 || code > 0x2bff));
    return !holds;
  });
  return holds;
}

}  // namespace

double sureWordLetters(const PageReading& reading) {
  double letters = 0;
  for (const LineReading& line : reading.lines) {
    for (const WordReading& word : line.words) {
      if (holdsLetterOrDigit(word.text)) letters += double(word.confidence) / 100 * double(word.text.size());
    }
  }
  return letters;
}

TurnedWin turnedReadingWins(const PageReading& kept, const PageReading& turned) {
  const double held = sureWordLetters(kept), read = sureWordLetters(turned);
  if (read > kTurnMargin * held) return TurnedWin::byLetters;
  // A word set sideways read upright comes out a letter a line, each a guess: about as
  // many letters as the word, none of them sure. Only on a standing block: a lying one
  // read unsurely turns into a letter or two read surely.
  const bool standing = kept.height >= kStandingBlock * kept.width;
  if (standing && sureness(turned) >= kTurnSureness && sureness(kept) < kTurnSureness && read >= held) {
    return TurnedWin::bySureness;
  }
  return TurnedWin::no;
}

PageReading turnedBack(PageReading reading, int quarters, int width, int height) {
  for (LineReading& line : reading.lines) {
    for (WordReading& word : line.words) {
      const PixelBox r = word.box;
      PixelBox& b = word.box;
      if (quarters == 1) {  // read turned clockwise: its x runs down the block, its y leftwards
        b = PixelBox{r.top, height - r.right, r.bottom, height - r.left};
      } else if (quarters == 3) {  // read turned anticlockwise
        b = PixelBox{width - r.bottom, r.left, width - r.top, r.right};
      } else if (quarters == 2) {
        b = PixelBox{width - r.right, height - r.bottom, width - r.left, height - r.top};
      }
    }
  }
  reading.width = width;
  reading.height = height;
  return reading;
}

bool looksLikeTable(PIX* image) {
  PixHandle ink(pixThresholdToBinary(image, kBlockInkLevel));
  if (!ink) return false;
  const int width = pixGetWidth(image), height = pixGetHeight(image);
  const l_int32 wpl = pixGetWpl(ink.get());
  const l_uint32* data = pixGetData(ink.get());
  const auto rowHasInk = [&](int y) {
    const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
    for (int x = 0; x < width; ++x) {
      if (GET_DATA_BIT(row, x)) return true;
    }
    return false;
  };
  std::size_t lines = 0, gapped = 0;
  for (int y = 0; y < height;) {
    if (!rowHasInk(y)) {
      ++y;
      continue;
    }
    int end = y;
    while (end < height && rowHasInk(end)) ++end;
    const int lineHeight = end - y;
    // The line's columns with ink, and its widest gap between its first and last ink.
    int last = -1, widest = 0;
    for (int x = 0; x < width; ++x) {
      bool inked = false;
      for (int yy = y; yy < end && !inked; ++yy) inked = GET_DATA_BIT(data + static_cast<std::ptrdiff_t>(yy) * wpl, x);
      if (!inked) continue;
      if (last >= 0) widest = std::max(widest, x - last - 1);
      last = x;
    }
    ++lines;
    gapped += widest >= kTableGap * lineHeight;
    y = end;
  }
  return lines >= kLeastTableLines && gapped >= kTableLines * lines;
}

namespace {

// A block's readings turned a quarter clockwise and anticlockwise, each read once when
// first asked for, boxes turned back onto the block.
struct TurnedReadings {
  std::optional<PageReading> ways[2];
  bool read[2] = {false, false};
  // The way read first: the one that last won on this share's blocks (a turned page is
  // turned as a whole), clockwise at first.
  int& first;
};

std::size_t wordCount(const PageReading& reading) {
  std::size_t words = 0;
  for (const LineReading& line : reading.lines) words += line.words.size();
  return words;
}

// Whether the reading may be text set sideways: read unsurely, or into far fewer letters
// than the block's ink makes.
bool mayBeTurned(const PageReading& reading, const Block& block, const PageLetters& letters) {
  if (block.ink < kInkForAWord) return false;
  const double lettersInk = kTurnInkPerLetter * double(letters.height) * double(letters.height);
  return sureness(reading) < kTurnSureness || double(block.ink) > lettersInk * sureLetters(reading);
}

// The reading replaced by the turned one that wins over it, the one of more sure letters
// of the two ways; once a way holds many letters read surely, the other is not read, but
// a few words read surely the wrong way up too ("sabessow" for "Messages"). Whether one
// won; nullopt when the engine fails.
std::optional<bool> turnedWins(TesseractPageReader& reader, PIX* pix, const PageLetters& letters,
                               PageReading& reading, TurnedReadings& turned) {
  std::optional<PageReading> best;
  int bestWay = 0;
  for (const int way : {turned.first, 1 - turned.first}) {
    const int quarters = way == 0 ? 1 : 3;
    if (!turned.read[way]) {
      turned.read[way] = true;
      PixHandle rotated(pixRotateOrth(pix, quarters));
      if (!rotated) continue;
      std::optional<PageReading> again = reader.read(rotated.get(), PageLayout::column, !letters.tiny);
      if (!again) return std::nullopt;
      turned.ways[way] = turnedBack(std::move(*again), quarters, pixGetWidth(pix), pixGetHeight(pix));
    }
    if (!turned.ways[way]) continue;
    const PageReading& again = *turned.ways[way];
    const TurnedWin win = turnedReadingWins(reading, again);
    if (win == TurnedWin::no || (best && sureLetters(again) <= sureLetters(*best))) continue;
    best = again;
    bestWay = way;
    if (win == TurnedWin::byLetters && sureness(again) >= kTurnSureness && sureLetters(again) >= kManyTurnedLetters) {
      break;
    }
  }
  if (!best) return false;
  reading = std::move(*best);
  turned.first = bestWay;
  return true;
}

// What the engine reads on one block, its boxes in the page's pixels.
std::optional<PageReading> readBlock(TesseractPageReader& reader, PIX* page, const Block& block, PageLayout layout,
                                     const PageLetters& letters, int& turnFirst) {
  const Block b = withEdge(page, block);
  PixHandle pix = blockOf(page, b);
  if (!pix) return std::nullopt;
  // A table's columns the engine's column reading drops (row numbers, a column of numbers
  // beside a column of names): a table is read as a block of lines.
  if (layout == PageLayout::column && looksLikeTable(pix.get())) layout = PageLayout::block;
  std::optional<PageReading> reading = reader.read(pix.get(), layout, !letters.tiny);
  if (!reading) return std::nullopt;
  // A column whose words leave much of its ink out (the engine dropped lines or found
  // none) is read again as a block, and the reading that holds more of the ink kept.
  // But a column read into nothing may be sideways text, which costs more read as a
  // block than both turns: it is read turned first, and a turned reading of many letters
  // read surely is kept as it is.
  TurnedReadings turned{{}, {false, false}, turnFirst};
  bool wasTurned = false;
  if (layout == PageLayout::column && block.ink >= kInkForAWord) {
    const double covered = inkCovered(pix.get(), *reading);
    if (covered < kLeastCoveredInk && wordCount(*reading) == 0) {
      PageReading turnedReading = *reading;
      const std::optional<bool> won = turnedWins(reader, pix.get(), letters, turnedReading, turned);
      if (!won) return std::nullopt;
      if (*won && sureness(turnedReading) >= kTurnSureness && sureLetters(turnedReading) >= kManyTurnedLetters) {
        reading = std::move(turnedReading);
        wasTurned = true;
      }
    }
    if (!wasTurned && covered < kLeastCoveredInk) {
      std::optional<PageReading> again = reader.read(pix.get(), PageLayout::block, !letters.tiny);
      if (!again) return std::nullopt;
      if (inkCovered(pix.get(), *again) > covered) reading = std::move(again);
    }
  }
  // A block read unsurely, or into far fewer letters than its ink makes, may be text set
  // sideways (a rotated page, a chart's axis label, a sidebar's label): it is read turned
  // a quarter each way (each way read once), and a turned reading kept when it wins
  // (turnedReadingWins).
  // The turned readings already read are weighed against the reading as a block too:
  // sideways text read as a block of lines comes out as signs and stray letters
  // ("a 3. 5 o a" for a small "6 min read"), which may be rated surely.
  if (!wasTurned && (mayBeTurned(*reading, block, letters) || turned.read[0] || turned.read[1])) {
    if (!turnedWins(reader, pix.get(), letters, *reading, turned)) return std::nullopt;
    // Unsure whichever way it is turned: its unsure words are the engine's guesses at
    // text read sideways or at marks that are not text ("fal", "u", "it)").
    if (!letters.tiny && sureness(*reading) < kUnsureBlock && wordCount(*reading) >= kLeastUnsureWords) {
      for (LineReading& line : reading->lines) {
        std::erase_if(line.words, [](const WordReading& w) { return w.confidence < kUnsureTurnedWord; });
      }
      std::erase_if(reading->lines, [](const LineReading& l) { return l.words.empty(); });
    }
  }
  // Here, where the engine's rating of each word is still known.
  reading = withoutStrayReadings(std::move(*reading), letters);
  for (LineReading& line : reading->lines) {
    for (WordReading& word : line.words) {
      PixelBox& box = word.box;
      box.left = std::clamp(box.left + b.left - kBlockMargin, b.left, b.right);
      box.right = std::clamp(box.right + b.left - kBlockMargin, box.left, b.right);
      box.top = std::clamp(box.top + b.top - kBlockMargin, b.top, b.bottom);
      box.bottom = std::clamp(box.bottom + b.top - kBlockMargin, box.top, b.bottom);
    }
  }
  return reading;
}

// What the engine reads on a share of blocks, their lines in turn.
std::optional<PageReading> readShare(TesseractPageReader& reader, PIX* page, const std::vector<Block>& share,
                                     PageLayout layout, const PageLetters& letters) {
  PageReading whole;
  whole.width = pixGetWidth(page);
  whole.height = pixGetHeight(page);
  int turnFirst = 0;
  for (const Block& block : share) {
    std::optional<PageReading> reading = readBlock(reader, page, block, layout, letters, turnFirst);
    if (!reading) return std::nullopt;
    for (LineReading& line : reading->lines) whole.lines.push_back(std::move(line));
  }
  return whole;
}

// The processor seconds each of `workers` may use: an equal share of what the
// helper's own soft limit leaves; 0 when it has none.
rlim_t workerCpuShare(std::size_t workers) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_CPU, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const rlim_t used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
  const rlim_t left = limit.rlim_cur > used ? limit.rlim_cur - used : 1;
  return std::max<rlim_t>(1, left / workers);
}

// A worker's run: never returns.
[[noreturn]] void runWorker(TesseractPageReader& reader, PIX* page, const std::vector<Block>& share, PageLayout layout,
                            const PageLetters& letters, int answer, pid_t helper,
                            std::span<const int> closed, rlim_t cpuSeconds) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != helper) ::_exit(1);  // the helper died before the line above
  for (const int fd : closed) ::close(fd);
  if (cpuSeconds != 0) {
    const rlimit share{cpuSeconds, cpuSeconds + 1};
    ::setrlimit(RLIMIT_CPU, &share);
  }
  int status = 1;
  try {
    const std::optional<PageReading> reading = readShare(reader, page, share, layout, letters);
    if (reading && writeAll(answer, pageMessage(reading))) status = 0;
  } catch (...) {
  }
  ::_exit(status);
}

struct Worker {
  pid_t pid = -1;
  int answer = -1;
};

}  // namespace

std::optional<PageReading> readBlocks(TesseractPageReader& reader, PIX* page,
                                      const std::vector<std::vector<Block>>& shares, PageLayout layout,
                                      const PageLetters& letters, std::span<const int> closedInWorkers) {
  if (page == nullptr) return std::nullopt;
  if (shares.empty()) return PageReading{pixGetWidth(page), pixGetHeight(page), {}};
  if (shares.size() == 1) return readShare(reader, page, shares.front(), layout, letters);
  if (!reader.start()) return std::nullopt;

  const rlim_t cpuShare = workerCpuShare(shares.size());
  const pid_t helper = ::getpid();
  std::vector<Worker> workers(shares.size());
  for (std::size_t i = 1; i < shares.size(); ++i) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) continue;  // read in the helper instead
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ends[0]);
      for (std::size_t j = 1; j < i; ++j) {
        if (workers[j].answer >= 0) ::close(workers[j].answer);
      }
      runWorker(reader, page, shares[i], layout, letters, ends[1], helper, closedInWorkers, cpuShare);
    }
    ::close(ends[1]);
    if (pid < 0) {
      ::close(ends[0]);
      continue;
    }
    workers[i] = Worker{pid, ends[0]};
  }

  // The helper keeps a share of the time for each share it reads itself (the first, and
  // any whose worker could not be started): together they stay within its limit.
  if (cpuShare != 0) {
    const auto own = static_cast<rlim_t>(
        1 + std::count_if(workers.begin() + 1, workers.end(), [](const Worker& w) { return w.pid < 0; }));
    rlimit limit{};
    rusage usage{};
    if (::getrlimit(RLIMIT_CPU, &limit) == 0 && ::getrusage(RUSAGE_SELF, &usage) == 0) {
      const rlim_t soft = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1) + own * cpuShare;
      if (soft < limit.rlim_cur) {
        limit.rlim_cur = soft;
        ::setrlimit(RLIMIT_CPU, &limit);
      }
    }
  }

  std::optional<PageReading> first = readShare(reader, page, shares.front(), layout, letters);
  bool failed = !first;
  std::vector<std::optional<PageReading>> readings(shares.size());
  for (std::size_t i = 1; i < shares.size(); ++i) {
    Worker& worker = workers[i];
    if (worker.pid < 0) {
      if (!failed) readings[i] = readShare(reader, page, shares[i], layout, letters);
      failed = failed || !readings[i];
      continue;
    }
    const std::vector<std::uint8_t> message = readToEnd(worker.answer);
    ::close(worker.answer);
    int status = 0;
    while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::optional<std::optional<PageReading>> parsed = parsePageMessage(message);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !parsed || !*parsed) {
      failed = true;
      continue;
    }
    readings[i] = std::move(**parsed);
  }
  if (failed) return std::nullopt;
  PageReading whole = std::move(*first);
  for (std::size_t i = 1; i < shares.size(); ++i) {
    for (LineReading& line : readings[i]->lines) whole.lines.push_back(std::move(line));
  }
  return whole;
}

}  // namespace quistra::engines
