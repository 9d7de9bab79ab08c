// Writes the engine's words as a person writes a meeting's notes, utterance after
// utterance, and publishes each utterance as one final result whose runs are its written
// words (written_form.h says what becomes of one utterance's words).
//
// Sentences run across utterances: a chunk of audio may end in the middle of a sentence
// and hold the start of the next one. A sentence ends where the speaker pauses (from the
// end of a word to the start of the next, whether in the same chunk or the next one) at
// least WritingRules::sentencePauseMs, and at the end of the recording; but not after a
// word that leaves it open ("the", "a", "and", "of", "to", ...: "we talked about the"
// pause "budget" is one sentence) unless the pause is openWordsHoldMs or longer (a speaker
// who stops that long after "for" has broken off: "... to do for" pause "Eight of spades"). It ends with a question mark when its opening words ask
// ("what is", "how many", "why", "do you", "can we", "is it", ...: a question word before
// a verb that asks, or a verb that asks before its subject), with a full stop otherwise;
// its first letter is a capital. Nor does a sentence open with "and", "or", "nor", "than"
// or "of".
//
// How the pause was chosen (bench/velloran/written.py, on the tuning recordings; the figures
// and the held-out ones in bench/README.md): on the clean tuning recordings, 705 of the 729
// pauses between two words of one sentence were under 100 ms, while of 71 sentence ends half
// were 540 ms or more and a tenth under 150 ms; of 120 to 900 ms, 150 ms made the fewest errors.
// A pause of 800 ms ends a sentence after an open word too: of 500, 800, 1200 and 2000 ms and
// never, 800 ms made the fewest errors. Commas at shorter pauses were tried and
// dropped: a comma's pause (60 to 240 ms) overlaps a sentence's, and every comma threshold
// from 80 to 350 ms made more errors than none.
//
// Order: the decoder pool hands back chunks in whatever order its workers finish them. The
// writer keeps each until every earlier chunk is in, and keeps the latest utterance until
// the next word's start is known (the next chunk with words, or the end), so what it
// publishes depends on the chunks alone: the same results at every number of workers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "transcription/engines/host/result/recognized_words.h"
#include "transcription/engines/host/result/written_form.h"
#include "transcription/speech_service.h"

namespace velloran::engines {

// The rules in force. The program uses the defaults; the benchmark that chose them turns
// each off, or moves a pause, to measure what it buys (bench/velloran/written.py).
struct WritingRules {
  bool numbers = true;
  bool pronounI = true;
  bool titles = true;
  bool names = true;
  bool sentences = true;  // capitals and stops; off: the words as written, nothing between them
  bool questions = true;
  bool openWords = true;  // no sentence ends on "the", "and", ... nor before "and", "or", "than", "of"
  std::int64_t sentencePauseMs = 110;
  std::int64_t openWordsHoldMs = 500;  // a pause this long ends a sentence even after "the"
  // The language model's odds of a sentence boundary (log10 of how much likelier an end is
  // than the words going on): each power of ten counts as this many ms of pause, for or
  // against. 0: the pause alone.
  std::int64_t oddsWeightMs = 50;
  std::int64_t commaPauseUnderMs = 300;
  std::int64_t commaOddsBelow = -1000;
};

class TranscriptWriter {
 public:
  using Publish = std::function<void(SpeechTranscriberResult&&)>;

  TranscriptWriter(std::shared_ptr<const CasedWordList> names, Publish publish, WritingRules rules = {});

  // The engine's words of chunk number `sequence` (0, 1, 2, ... in the file's order; times
  // on the file's time line), possibly none. Any thread, any order, each number once.
  void take(std::uint64_t sequence, std::vector<EngineWord> words);

  // Every chunk is in: the last utterance is published, its sentence ended.
  void finish();

 private:
  struct Utterance {
    std::vector<TimedWord> words;  // written, without sentence case or punctuation
  };

  // With mutex_ held: publishes held_, `after` the first word after it (nullptr: the end).
  void writeHeld(const TimedWord* after);

  const std::shared_ptr<const CasedWordList> names_;
  const Publish publish_;
  const WritingRules rules_;

  std::mutex mutex_;
  std::map<std::uint64_t, std::vector<EngineWord>> early_;  // chunks ahead of next_
  std::uint64_t next_ = 0;
  std::optional<Utterance> held_;
  bool sentenceOpen_ = false;             // the last published word left a sentence open
  std::vector<std::string> openingWords_;  // the open sentence's first two spoken words
  bool finished_ = false;
};

}  // namespace velloran::engines
