// velloran-decoder: the helper in which Velloran's speech engine runs. Not for running
// by hand: Velloran starts it with an empty environment, its standard streams on
// /dev/null, the loader's reports on descriptor 3 and one socket per worker from
// descriptor 4 (decoder_protocol.h), and the arguments
//
//   velloran-decoder PARENT-PID ACOUSTIC-MODEL LANGUAGE-MODEL DICTIONARY WORKERS
//
// The process is the loader: it loads the PocketSphinx decoder once, reports whether it
// loaded, then forks WORKERS single-threaded workers, which inherit the loaded decoder
// (its model pages stay shared, copy-on-write). Each worker decodes the chunks that
// arrive on its socket, each whole, in a stream of its own started from the audio that
// came before it (decode, below), and answers its words. The
// loader then waits for its workers and reports any that ends by a signal or with an exit
// status other than 0. With WORKERS 0 it is a trial: it loads the model, decodes a
// second of noise with it, reports and exits.
//
// Nothing outlives Velloran: the loader and each worker are killed with their parent
// (PR_SET_PDEATHSIG), and a worker whose socket closes ends.
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "transcription/engines/protocol/decoder_protocol.h"

extern "C" {
#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>
}

namespace {

using namespace velloran::engines;

constexpr int kStatusUsage = 64;
constexpr int kStatusLoadFailed = 2;
constexpr int kStatusBrokenRequest = 3;

void report(const LoaderStatus& status) {
  const std::vector<std::uint8_t> message = statusMessage(status);
  writeFrame(kLoaderStatusFd, {message});  // Velloran gone: nobody left to tell
}

// Whether an acoustic model's sendump (its mixture weights, which PocketSphinx maps into
// memory and reads only while decoding) is shorter than its header says: such a file
// loads, then decodes nonsense or crashes the engine. Its layout: length-prefixed header
// strings ending with a length of 0, the number of codewords and of senones, then one
// byte per codeword and senone for each feature stream. A layout this check does not
// know (clustered weights, another byte order) is left to the engine.
bool sendumpIsCut(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;  // absent (mixture_weights serve), or the engine's to report
  bool cut = false;
  long features = 0;
  bool clustered = false;
  for (;;) {
    std::int32_t length = 0;
    if (std::fread(&length, sizeof length, 1, file) != 1) {
      cut = true;
      break;
    }
    if (length == 0) break;
    if (length < 0 || length > 4096) {
      std::fclose(file);
      return false;  // not a layout known here
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    if (std::fread(text.data(), 1, text.size(), file) != text.size()) {
      cut = true;
      break;
    }
    if (text.rfind("feature_count ", 0) == 0) features = std::strtol(text.c_str() + 14, nullptr, 10);
    if (text.rfind("cluster_count ", 0) == 0) clustered = std::strtol(text.c_str() + 14, nullptr, 10) != 0;
  }
  std::int32_t codewords = 0;
  std::int32_t senones = 0;
  if (!cut && (std::fread(&codewords, sizeof codewords, 1, file) != 1 || std::fread(&senones, sizeof senones, 1, file) != 1)) {
    cut = true;
  }
  if (!cut && !clustered && features > 0 && codewords > 0 && senones > 0) {
    const long header = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    const long long needed = static_cast<long long>(header) + static_cast<long long>(features) * codewords * senones;
    cut = header >= 0 && size >= 0 && size < needed;
  }
  std::fclose(file);
  return cut;
}

// Whether a binary mdef (the acoustic model's phone definitions, which PocketSphinx maps
// and follows without checking its length: a cut one crashes the engine, or, where the
// memory past it happens to hold little, loads) is shorter than its header says. Its
// layout: the magic "BMDF", a version, a description of stated length, ten counts
// (phones, states, senones, ...), then the phone names, the context tree (8 bytes a
// node), the phones (12 bytes each) and the state sequences (2 bytes a state). A text
// mdef or another byte order is left to the engine.
bool mdefIsCut(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::uint32_t header[3] = {};
  std::int32_t counts[10] = {};
  bool cut = false;
  if (std::fread(header, sizeof header, 1, file) != 1) {
    cut = true;
  } else if (header[0] == 0x46444d42 && header[2] < (1u << 20)) {
    if (std::fseek(file, static_cast<long>(header[2]), SEEK_CUR) != 0 || std::fread(counts, sizeof counts, 1, file) != 1) {
      cut = true;
    } else {
      const long start = std::ftell(file);
      std::fseek(file, 0, SEEK_END);
      const long size = std::ftell(file);
      const long long phones = counts[1], states = counts[2], sequences = counts[6], treeNodes = counts[8];
      if (phones >= 0 && states >= 0 && sequences >= 0 && treeNodes >= 0 && start >= 0 && size >= 0) {
        cut = size - start < treeNodes * 8 + phones * 12 + sequences * states * 2;
      }
    }
  }
  std::fclose(file);
  return cut;
}

// The lines of a dictionary whose word (its pronunciation's number aside: "read(2)" is
// "read") a binary language model knows, in a file of memory (memfd) that the engine opens
// by its /proc/self/fd path; -1 when it cannot be made (then the whole dictionary is
// loaded). The search never enters a word the language model lacks, so the words decoded
// are the same (checked byte for byte on the held-out recordings); Debian's dictionary holds
// 135 000 entries of which 79 000 are the model's, and loading and indexing the others (their
// cross-word phone tables too) took a third of the model's load, which every run waits for.
int knownWordsDictionary(const char* languageModel, const char* dictionary) {
  // A text model (ARPA) is read slowly enough that reading it twice would cost more than it saves.
  if (ngram_file_name_to_type(languageModel) != NGRAM_BIN) return -1;
  std::string text;
  if (std::FILE* in = std::fopen(dictionary, "rb")) {
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) return -1;
  }
  if (text.empty()) return -1;
  logmath_t* logs = logmath_init(1.0001, 0, 0);
  ngram_model_t* model = logs ? ngram_model_read(nullptr, languageModel, NGRAM_AUTO, logs) : nullptr;
  std::string kept;
  if (model) {
    std::vector<std::string_view> known;  // the model's own strings, while it lives, sorted
    const std::uint32_t* counts = ngram_model_get_counts(model);
    for (std::uint32_t i = 0; counts && i < counts[0]; ++i) {
      if (const char* word = ngram_word(model, static_cast<int32>(i))) known.push_back(word);
    }
    if (!std::is_sorted(known.begin(), known.end())) std::sort(known.begin(), known.end());
    // The dictionary is in about the same order: a word is looked for just after the last
    // one found first.
    std::size_t last = 0;
    const auto knows = [&known, &last](std::string_view word) {
      for (std::size_t i = last; i < known.size() && i < last + 2; ++i) {
        if (known[i] == word) {
          last = i + 1;
          return true;
        }
      }
      const auto at = std::lower_bound(known.begin(), known.end(), word);
      if (at == known.end() || *at != word) return false;
      last = static_cast<std::size_t>(at - known.begin()) + 1;
      return true;
    };
    const std::string_view all(text);
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t newline = all.find('\n', at);
      const std::size_t next = newline == std::string_view::npos ? all.size() : newline + 1;
      const std::string_view line = all.substr(at, next - at);
      std::size_t length = 0;
      while (length < line.size() && line[length] != ' ' && line[length] != '\t' && line[length] != '\r' && line[length] != '\n') ++length;
      const std::string_view word = line.substr(0, length);
      const std::size_t open = word.find('(');
      if (knows(word) || (open != std::string_view::npos && open > 0 && knows(word.substr(0, open)))) {
        kept.append(line);
      }
      at = next;
    }
    ngram_model_free(model);
  }
  if (logs) logmath_free(logs);
  if (kept.empty()) return -1;
  const int fd = ::memfd_create("dictionary", MFD_CLOEXEC);
  for (std::size_t at = 0; fd >= 0 && at < kept.size();) {
    const ssize_t wrote = ::write(fd, kept.data() + at, kept.size() - at);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      ::close(fd);
      return -1;
    }
    at += static_cast<std::size_t>(wrote);
  }
  return fd;
}

// The engine's own search, as its command-line tool runs it (the flat-lexicon pass and the
// lattice's best path included: without them, real voices lost 5 to 7 points of WER to the
// tool; bench/notes-velloran.md), but without its voice activity detection's silence removal
// (`-remove_silence no`). That detection drops the frames of a pause, and the engine counts
// only the frames it keeps, so the words after a pause inside a chunk (one the splitter did
// not cut at, under music or noise) were stamped earlier by the pause's length. The splitter
// has cut the chunks at the pauses it found already; every frame is decoded. At most 5000
// active HMMs a frame (`-maxhmmpf`, 30000 by default): the search, most of a worker's
// processor time, costs about a third less, at the same word error rate on real voices
// held out from the choice (bench/notes-velloran.md). A word costs more to enter the
// search (`-wip 0.1`, the word insertion probability, 0.65 by default): at the default,
// short words inserted into noise and beside long words were 44 % of the errors Velloran
// made where the tool was right; at 0.1 a quarter fewer words are inserted and few more
// are lost. Lower values cut insertions further on real voices, but from 0.03 down a
// recording at -46 dB lost words of its phrases ("young man" read as one word), so 0.1.
// A silence between words is likelier (`-silprob 0.1`, 0.005 by default): on real voices
// a few words fewer are misread, and the quiet recordings keep their words; the other
// settings tried (a lower phone insertion penalty, which read real voices better, other
// filler odds, more active HMMs, wider flat-lexicon beams) each cost the quiet recordings
// a word (bench/notes-velloran.md).
ps_decoder_t* loadDecoder(const char* acousticModel, const char* languageModel, const char* dictionary) {
  const auto load = [&](const char* words) -> ps_decoder_t* {
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acousticModel, "-lm", languageModel, "-dict", words,
                                   "-remove_silence", "no", "-maxhmmpf", "5000", "-wip", "0.1", "-silprob", "0.1",
                                   nullptr);
    if (!config) return nullptr;
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    return decoder;
  };
  // The known words first; the whole dictionary when they do not load (the memory file
  // takes descriptors that a tight open-file limit may not leave).
  const int known = knownWordsDictionary(languageModel, dictionary);
  ps_decoder_t* decoder = known >= 0 ? load(("/proc/self/fd/" + std::to_string(known)).c_str()) : nullptr;
  if (known >= 0) ::close(known);
  return decoder ? decoder : load(dictionary);
}

// How little of the speech before a chunk is worth using (how much goes with a chunk is
// Velloran's choice: PauseSplitter::kBeforeFrames), and how many of the chunk's own frames
// its mean weighs as (bench/notes-velloran.md).
constexpr std::size_t kLeastStartSamples = 1 * 16000;
constexpr double kStartMeanFrames = 500.0;

// Runs `count` samples through the engine's front end, the last partial frame included, and
// appends their cepstra to `frames`, `dim` values a frame.
void frontEnd(fe_t* fe, const std::int16_t* samples, std::size_t count, std::size_t dim, std::vector<mfcc_t>& frames) {
  constexpr std::size_t kBlock = 256;
  std::vector<mfcc_t> buffer(dim * kBlock);
  std::vector<mfcc_t*> rows(kBlock);
  for (std::size_t i = 0; i < kBlock; ++i) rows[i] = buffer.data() + i * dim;
  while (count > 0) {
    int32 made = kBlock;
    const std::size_t left = count;
    fe_process_frames(fe, &samples, &count, rows.data(), &made, nullptr);
    frames.insert(frames.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(made) * dim));
    if (made == 0 && count == left) break;
  }
  int32 last = 0;
  fe_end_utt(fe, buffer.data(), &last);
  if (last > 0) frames.insert(frames.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(dim));
}

// The sum of the frames [from, to) whose c0 (the log energy) is at least `least`, and how
// many; frames of no energy are skipped, as the engine skips them.
std::size_t addFrames(const std::vector<mfcc_t>& frames, std::size_t dim, std::size_t from, std::size_t to, mfcc_t least,
                      std::vector<double>& sum) {
  std::size_t used = 0;
  for (std::size_t f = from; f < to; ++f) {
    const mfcc_t* frame = frames.data() + f * dim;
    if (frame[0] < 0 || frame[0] < least) continue;
    for (std::size_t i = 0; i < dim; ++i) sum[i] += frame[i];
    ++used;
  }
  return used;
}

// The cepstral mean for the chunk of frames [first, total): the mean of the louder half of
// the frames before it (c0 at least their median: their speech more than their pauses, as
// the command-line tool's mean, fed by its voice activity detection, is), weighing as
// kStartMeanFrames frames, blended with the chunk's own mean. Empty with fewer than
// kLeastStartSamples before it.
std::vector<mfcc_t> startMean(const std::vector<mfcc_t>& frames, std::size_t dim, std::size_t first, std::size_t total,
                              std::size_t beforeSamples) {
  if (beforeSamples < kLeastStartSamples || first == 0) return {};
  std::vector<mfcc_t> energy(first);
  for (std::size_t f = 0; f < first; ++f) energy[f] = frames[f * dim];
  std::nth_element(energy.begin(), energy.begin() + static_cast<std::ptrdiff_t>(first / 2), energy.end());
  std::vector<double> before(dim, 0.0);
  const std::size_t usedBefore = addFrames(frames, dim, 0, first, energy[first / 2], before);
  if (usedBefore == 0) return {};
  std::vector<double> own(dim, 0.0);
  const std::size_t usedOwn = addFrames(frames, dim, first, total, std::numeric_limits<mfcc_t>::lowest(), own);
  std::vector<mfcc_t> mean(dim);
  for (std::size_t i = 0; i < dim; ++i) {
    const double prior = before[i] / static_cast<double>(usedBefore);
    mean[i] = static_cast<mfcc_t>((own[i] + kStartMeanFrames * prior) / (static_cast<double>(usedOwn) + kStartMeanFrames));
  }
  return mean;
}

// A word of the engine's segmentation that the language model knows as a word: not a
// marker ("<s>", "<sil>", "[NOISE]", "++UM++"), and without its pronunciation's number
// ("read(2)" is "read").
std::string modelWord(const std::string& text) {
  if (text.empty() || text.front() == '<' || text.front() == '[' || text.rfind("++", 0) == 0) return "";
  const std::size_t open = text.find('(');
  return open == std::string::npos || open == 0 ? text : text.substr(0, open);
}

// The language model's odds of a sentence boundary around each word of a chunk
// (engine_word.h): the n-gram model the decoder searched with, its raw probabilities.
// The history is the chunk's own words before the word, so the figures depend on the
// chunk alone.
void addSentenceOdds(ps_decoder_t* decoder, std::vector<EngineWord>& words) {
  ngram_model_t* model = ps_get_lm(decoder, ps_get_search(decoder));
  logmath_t* logs = ps_get_logmath(decoder);
  if (!model || !logs) return;
  auto thousandths = [&](std::int32_t logProbability) {
    const double log10 = logmath_log_to_log10(logs, logProbability);
    if (!std::isfinite(log10)) return kLeastOdds;
    return static_cast<std::int32_t>(std::lround(std::max(std::min(log10, 0.0) * 1000.0, double{kLeastOdds})));
  };
  std::vector<std::string> before;  // the chunk's words so far, the latest last
  for (EngineWord& word : words) {
    const std::string w = modelWord(word.text);
    if (w.empty()) continue;
    const char* last = before.empty() ? nullptr : before.back().c_str();
    const char* lastButOne = before.size() < 2 ? nullptr : before[before.size() - 2].c_str();
    word.odds.endAfter = thousandths(ngram_probv(model, "</s>", w.c_str(), last, lastButOne, nullptr));
    word.odds.startHere = thousandths(ngram_probv(model, w.c_str(), "<s>", nullptr));
    word.odds.goOn = thousandths(ngram_probv(model, w.c_str(), last, lastButOne, nullptr));
    before.push_back(w);
  }
}

// The words of one chunk, timed from its start. The engine starts the chunk about as a
// decoding of the whole recording would reach it, from the speech before the chunk (the
// chunks before it, as much as Velloran sent): that audio passes through the front end
// first, not searched, so that the noise estimate has followed the recording up to the
// chunk; and the chunk is normalised by a cepstral mean that starts from that audio's and
// moves towards the chunk's own as the chunk is longer (the engine's live normalisation,
// set to that mean), not by the chunk's own alone, which a short chunk estimates badly.
// With less than kLeastStartSamples before it (the recording's start), a chunk is
// normalised by its own mean. The words depend on the chunk and the audio before it only,
// never on what the worker decoded before, so the transcript is the same at every number
// of workers.
std::vector<EngineWord> decode(ps_decoder_t* decoder, int frameRate, const std::vector<std::int16_t>& before,
                               const std::vector<std::int16_t>& samples) {
  std::vector<EngineWord> words;
  if (samples.empty()) return words;
  fe_t* fe = ps_get_fe(decoder);
  feat_t* feat = ps_get_feat(decoder);
  const auto dim = static_cast<std::size_t>(fe_get_output_size(fe));
  int frameShift = 0;
  fe_get_input_size(fe, &frameShift, nullptr);
  const auto shift = static_cast<std::size_t>(frameShift > 0 ? frameShift : 1);
  std::size_t use = before.size();
  use -= use % shift;  // so that the chunk's frames fall where they would in the chunk alone
  std::vector<std::int16_t> audio(before.end() - static_cast<std::ptrdiff_t>(use), before.end());
  audio.insert(audio.end(), samples.begin(), samples.end());

  ps_start_stream(decoder);  // the noise estimate from nothing
  fe_start_utt(fe);
  std::vector<mfcc_t> frames;
  frontEnd(fe, audio.data(), audio.size(), dim, frames);
  const std::size_t total = frames.size() / dim;
  const std::size_t first = std::min(total, use / shift);  // the chunk's first frame
  if (first == total) return words;
  const std::vector<mfcc_t> mean = startMean(frames, dim, first, total, use);
  if (mean.empty()) {
    feat->cmn = CMN_BATCH;  // the chunk's own mean
  } else {
    feat->cmn = CMN_LIVE;
    cmn_live_set(feat->cmn_struct, mean.data());
  }
  std::vector<mfcc_t*> rows(total - first);
  for (std::size_t f = first; f < total; ++f) rows[f - first] = frames.data() + f * dim;
  if (ps_start_utt(decoder) < 0) return words;
  ps_process_cep(decoder, rows.data(), static_cast<int>(rows.size()), FALSE, TRUE);
  ps_end_utt(decoder);
  for (ps_seg_t* seg = ps_seg_iter(decoder); seg; seg = ps_seg_next(seg)) {
    int firstFrame = 0;
    int lastFrame = 0;
    ps_seg_frames(seg, &firstFrame, &lastFrame);
    const char* text = ps_seg_word(seg);
    if (!text || !*text) continue;
    words.push_back({text, std::int64_t{firstFrame} * 1000 / frameRate, (std::int64_t{lastFrame} + 1) * 1000 / frameRate});
  }
  addSentenceOdds(decoder, words);
  return words;
}

// A second of quiet noise, the same every time: decoding it makes the engine read its
// acoustic model through (a cut sendump, which is mapped, fails only once it is read).
std::vector<std::int16_t> trialSamples() {
  std::vector<std::int16_t> samples(16000);
  std::uint32_t state = 12345;
  for (std::int16_t& sample : samples) {
    state = state * 1664525u + 1013904223u;
    sample = static_cast<std::int16_t>(static_cast<int>(state >> 24) - 128);
  }
  return samples;
}

int runWorker(ps_decoder_t* decoder, int frameRate, int socket) {
  std::vector<std::uint8_t> payload;
  for (;;) {
    const FrameRead read = readFrame(socket, kMaxChunkPayload, payload);
    if (read == FrameRead::end) return 0;  // the run is over
    if (read != FrameRead::frame) return kStatusBrokenRequest;
    const std::optional<ChunkMessage> chunk = parseChunkMessage(payload);
    if (!chunk) return kStatusBrokenRequest;
    const std::vector<std::uint8_t> answer = wordsMessage(decode(decoder, frameRate, chunk->before, chunk->samples));
    if (!writeFrame(socket, {answer})) return 0;  // Velloran stopped listening
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Killed with Velloran. If it died before this line, the check below sees the new parent.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc != 6) ::_exit(kStatusUsage);
  if (std::to_string(::getppid()) != argv[1]) ::_exit(0);
  std::signal(SIGPIPE, SIG_IGN);
  char* end = nullptr;
  const unsigned long workers = std::strtoul(argv[5], &end, 10);
  if (*argv[5] == '\0' || *end != '\0' || workers > kMaxWorkers) ::_exit(kStatusUsage);

  // PocketSphinx's log off. Never "-logfn", which swaps a process-wide file handle inside
  // ps_init.
  err_set_logfp(nullptr);
  const std::string acousticModel = argv[2];
  const bool cut = mdefIsCut(acousticModel + "/mdef") || sendumpIsCut(acousticModel + "/sendump");
  ps_decoder_t* decoder = cut ? nullptr : loadDecoder(argv[2], argv[3], argv[4]);
  const int frameRate = decoder ? cmd_ln_int32_r(ps_get_config(decoder), "-frate") : 0;
  if (!decoder || frameRate <= 0) {
    report({LoaderStatus::Kind::loadFailed, 0, false, 0});
    ::_exit(kStatusLoadFailed);
  }
  // A trial load decodes too, so that a model it passes also serves.
  if (workers == 0) decode(decoder, frameRate, {}, trialSamples());
  report({LoaderStatus::Kind::loaded, 0, false, frameRate});

  const pid_t loader = ::getpid();
  std::vector<pid_t> children(workers, -1);
  for (unsigned long i = 0; i < workers; ++i) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != loader) ::_exit(0);
      ::close(kLoaderStatusFd);
      for (unsigned long other = 0; other < workers; ++other) {
        if (other != i) ::close(kFirstWorkerFd + static_cast<int>(other));
      }
      ::_exit(runWorker(decoder, frameRate, kFirstWorkerFd + static_cast<int>(i)));
    }
    children[i] = child;
    if (child < 0) {
      report({LoaderStatus::Kind::workerNotStarted, static_cast<std::uint32_t>(i), false, errno});
    } else {
      report({LoaderStatus::Kind::workerStarted, static_cast<std::uint32_t>(i), false, child});
    }
  }
  // Only the workers hold their sockets now: one that ends closes its socket.
  for (unsigned long i = 0; i < workers; ++i) ::close(kFirstWorkerFd + static_cast<int>(i));

  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, 0);
    if (ended < 0) {
      if (errno == EINTR) continue;
      break;  // no worker left
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
    for (unsigned long i = 0; i < workers; ++i) {
      if (children[i] != ended) continue;
      report({LoaderStatus::Kind::workerEnded, static_cast<std::uint32_t>(i), WIFEXITED(status) != 0,
              WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)});
    }
  }
  // The decoder is not freed: the process ends here.
  ::_exit(0);
}
