// The benchmark's hands on Velloran's written form (bench/velloran/written.py runs it).
//
//   velloran_written_tool heard AUDIO
//       Transcribes AUDIO with Velloran's speech service, every writing rule off: the words
//       as the engine heard them, one utterance a block:
//           utterance
//           START_MS END_MS WORD
//   velloran_written_tool write [--no-numbers] [--no-i] [--no-titles] [--no-names]
//                               [--no-sentences] [--no-questions] [--no-open-words]
//                               [--sentence-pause MS] [--words LIST]
//       Reads what `heard` printed on standard input and writes it as the service would
//       with those rules (the service's defaults otherwise; LIST: the word list, else the
//       system's), one result a block:
//           result START_MS END_MS
//           token START_MS END_MS<TAB>TEXT
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "transcription/engines/host/model_catalog.h"
#include "transcription/engines/host/pocketsphinx_service.h"
#include "transcription/engines/host/result/transcript_writer.h"

namespace {

using namespace velloran;
using namespace velloran::engines;

std::int64_t ms(const CMTime& t) { return t.value * 1000 / t.timescale; }

int heard(const std::string& audio) {
  WritingRules none;
  none.numbers = none.pronounI = none.titles = none.names = none.sentences = none.questions = none.openWords = false;
  auto service = makePocketSphinxService(ModelCatalog::onThisSystem(), 0, {}, none,
                                         std::make_shared<const CasedWordList>());
  auto transcriber = service->makeTranscriber(Locale{"en-US"}, {}, {}, {ResultAttributeOption::audioTimeRange});
  auto file = service->openAudioFile(audio);
  auto analyzer = service->makeAnalyzer({transcriber});
  std::vector<SpeechTranscriberResult> results;
  std::thread collector([&] {
    std::stop_source never;
    while (auto result = transcriber->nextResult(never.get_token())) results.push_back(std::move(*result));
  });
  try {
    const auto last = analyzer->analyzeSequence(*file);
    if (last) {
      analyzer->finalizeAndFinish(*last);
    } else {
      analyzer->cancelAndFinishNow();
    }
  } catch (...) {
    analyzer->cancelAndFinishNow();
    collector.join();
    throw;
  }
  collector.join();
  for (const SpeechTranscriberResult& result : results) {
    std::cout << "utterance\n";
    for (const AttributedRun& run : result.text.runs) {
      std::string word = result.text.characters.substr(run.begin, run.end - run.begin);
      if (!word.empty() && word.front() == ' ') word.erase(0, 1);
      std::cout << ms(run.audioTimeRange->start) << ' ' << ms(CMTimeRangeGetEnd(*run.audioTimeRange)) << ' ' << word
                << '\n';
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
    if (line == "utterance") {
      if (any) writer.take(sequence++, std::move(utterance));
      utterance.clear();
      any = true;
      continue;
    }
    std::istringstream fields(line);
    EngineWord word;
    if (fields >> word.startMs >> word.endMs >> word.text) utterance.push_back(word);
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
