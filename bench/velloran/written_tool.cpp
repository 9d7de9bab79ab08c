// The benchmark's hands on Velloran's written form (bench/velloran/written.py runs it).
//
//   velloran_written_tool heard AUDIO
//       Decodes AUDIO with Velloran's reader, splitter and decoder helper: the words as the
//       engine heard them, markers included, one chunk a block, in the file's order:
//           chunk
//           START_MS END_MS WORD END_AFTER START_HERE GO_ON   (engine_word.h's odds)
//   velloran_written_tool write [--no-numbers] [--no-i] [--no-titles] [--no-names]
//                               [--no-sentences] [--no-questions] [--no-open-words]
//                               [--sentence-pause MS] [--open-words-hold MS]
//                               [--odds-weight MS] [--comma-under MS]
//                               [--comma-odds-below N] [--comma-before-or MS] [--words LIST]
//       Reads what `heard` printed on standard input and writes it as the service would
//       with those rules (the service's defaults otherwise; LIST: the word list, else the
//       system's), one result a block:
//           result START_MS END_MS
//           token START_MS END_MS<TAB>TEXT
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "transcription/engines/host/audio/audio_reader.h"
#include "transcription/engines/host/audio/pause_splitter.h"
#include "transcription/engines/host/decoder_pool.h"
#include "transcription/engines/host/model_catalog.h"
#include "transcription/engines/host/pocketsphinx_service.h"
#include "transcription/engines/host/result/transcript_writer.h"

namespace {

using namespace velloran;
using namespace velloran::engines;

std::int64_t ms(const CMTime& t) { return t.value * 1000 / t.timescale; }

int heard(const std::string& audio) {
  // The service's own stages, without the writer: the reader, the splitter and the pool,
  // so that every word comes out as the helper sent it, markers and odds included.
  const ModelCatalog catalog = ModelCatalog::onThisSystem();
  const LanguageModel* model = catalog.find("en-US");
  if (!model) throw std::runtime_error("no en-US model on this system");
  std::mutex mutex;
  std::map<std::uint64_t, std::vector<EngineWord>> chunks;
  std::exception_ptr failure;
  AudioReader reader(audio);
  {
    DecoderPool pool(
        *model, installedDecoderProgram(), availableCores(),
        [&](std::uint64_t sequence, std::vector<EngineWord>&& words) {
          std::lock_guard lock(mutex);
          chunks[sequence] = std::move(words);
        },
        [&](std::exception_ptr e) {
          std::lock_guard lock(mutex);
          failure = e;
        });
    std::uint64_t next = 0;
    PauseSplitter splitter([&](AudioChunk&& chunk) {
      chunk.sequence = next++;
      pool.submit(std::move(chunk));
    });
    std::vector<std::int16_t> block;
    while (true) {
      block.clear();
      if (!reader.read(block)) break;
      splitter.push(block.data(), block.size());
    }
    splitter.finish();
    pool.finish();
  }
  if (failure) std::rethrow_exception(failure);
  for (const auto& [sequence, words] : chunks) {
    std::cout << "chunk\n";
    for (const EngineWord& word : words) {
      std::cout << word.startMs << ' ' << word.endMs << ' ' << word.text << ' ' << word.odds.endAfter << ' '
                << word.odds.startHere << ' ' << word.odds.goOn << '\n';
    }
  }
  return 0;
}

int write(int argc, char** argv) {
  WritingRules rules;
  std::string words;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-numbers") rules.numbers = false;
    else if (arg == "--no-i") rules.pronounI = false;
    else if (arg == "--no-titles") rules.titles = false;
    else if (arg == "--no-names") rules.names = false;
    else if (arg == "--no-sentences") rules.sentences = false;
    else if (arg == "--no-questions") rules.questions = false;
    else if (arg == "--no-open-words") rules.openWords = false;
    else if (arg == "--sentence-pause" && i + 1 < argc) rules.sentencePauseMs = std::atoll(argv[++i]);
    else if (arg == "--open-words-hold" && i + 1 < argc) rules.openWordsHoldMs = std::atoll(argv[++i]);
    else if (arg == "--odds-weight" && i + 1 < argc) rules.oddsWeightMs = std::atoll(argv[++i]);
    else if (arg == "--comma-under" && i + 1 < argc) rules.commaPauseUnderMs = std::atoll(argv[++i]);
    else if (arg == "--comma-odds-below" && i + 1 < argc) rules.commaOddsBelow = std::atoll(argv[++i]);
    else if (arg == "--comma-before-or" && i + 1 < argc) rules.commaBeforeOrMs = std::atoll(argv[++i]);
    else if (arg == "--words" && i + 1 < argc) words = argv[++i];
    else {
      std::cerr << "unknown argument " << arg << '\n';
      return 2;
    }
  }
  auto names = words.empty() ? CasedWordList::onThisSystem()
                             : std::make_shared<const CasedWordList>(CasedWordList::fromFile(words));
  std::vector<SpeechTranscriberResult> results;
  TranscriptWriter writer(names, [&](SpeechTranscriberResult&& r) { results.push_back(std::move(r)); }, rules);
  std::uint64_t sequence = 0;
  std::vector<EngineWord> utterance;
  bool any = false;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "chunk" || line == "utterance") {
      if (any) writer.take(sequence++, std::move(utterance));
      utterance.clear();
      any = true;
      continue;
    }
    std::istringstream fields(line);
    EngineWord word;
    if (fields >> word.startMs >> word.endMs >> word.text) {
      fields >> word.odds.endAfter >> word.odds.startHere >> word.odds.goOn;
      utterance.push_back(word);
    }
  }
  if (any) writer.take(sequence++, std::move(utterance));
  writer.finish();
  for (const SpeechTranscriberResult& result : results) {
    std::cout << "result " << ms(result.range.start) << ' ' << ms(CMTimeRangeGetEnd(result.range)) << '\n';
    for (const AttributedRun& run : result.text.runs) {
      std::cout << "token " << ms(run.audioTimeRange->start) << ' ' << ms(CMTimeRangeGetEnd(*run.audioTimeRange))
                << '\t' << result.text.characters.substr(run.begin, run.end - run.begin) << '\n';
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "heard" && argc == 3) return heard(argv[2]);
    if (command == "write") return write(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  std::cerr << "usage: velloran_written_tool heard AUDIO | write [RULES...] < HEARD\n";
  return 2;
}
