// Writes the engine's words as a person writes a meeting's notes, utterance after
// utterance, and publishes each utterance as one final result whose runs are its written
// words (written_form.h says what becomes of one utterance's words).
//
// Sentences run across utterances: a chunk of audio may end in the middle of a sentence
// and hold the start of the next one. Between two words (in the same chunk or across two)
// the writer weighs the speaker's pause (from the end of one word to the start of the next)
// and the engine's language model (the odds the decoder helper sends with each word,
// engine_word.h): how much likelier the model finds "word </s> <s> next" than "word next",
// each power of ten counting as WritingRules::oddsWeightMs of pause, for or against. A
// sentence ends where the weighed pause is sentencePauseMs or more, and at the end of the
// recording; but not after a word that leaves it open ("the", "a", "and", "of", "to", ...:
// "we talked about the" pause "budget" is one sentence) unless the pause is
// openWordsHoldMs or longer (a speaker who stops that long after "for" has broken off:
// "... to do for" pause "Eight of spades"). A break the model finds at least ten times
// less likely as a sentence end than as going on (commaOddsBelow), with a pause under
// commaPauseUnderMs, is a comma instead: the sentence goes on ("To record your busy
// message," 230 ms "press three"), and so is a pause of commaBeforeOrMs or more before
// "or" ("your volume," 160 ms "or ..."). A sentence ends with a question mark when its opening
// words ask ("what is", "how many", "why", "do you", "can we", "is it", ...: a question
// word before a verb that asks, or a verb that asks before its subject), with a full stop
// otherwise; its first letter is a capital. Nor does a sentence open with "and", "or",
// "nor", "than" or "of".
//
// How they were chosen (bench/velloran/written.py on the tuning recordings: clean, phone,
// music, tempo 1.25; the figures and the held-out ones in bench/README.md). The pause alone:
// on the clean recordings most pauses inside a sentence are under 100 ms, while of the
// sentence ends half are 540 ms or more and a tenth under 150 ms, so the pause cannot tell
// the short ends from the commas and hesitations. The model's odds move the short ones:
// "Welcome to the directory" 100 ms "please enter" (the model finds the end 1.6 times
// likelier: 100 + 11 ms, a stop) against "Please wait a moment" 120 ms "while I" (3.4
// times less likely: 120 - 26 ms, no stop). Of weights 0 to 300 ms and pauses 90 to 300
// ms, 50 ms and 110 ms made the fewest errors (the gap to the plain word error rate 9.5 ->
// 9.2 points against the package's text, 8.0 -> 7.7 with each prompt a sentence); the
// pause 150 ms without the odds. Open words hold under 800 ms (500 ms made 0.1 fewer
// errors, within the sets' noise, and would end "we talked about the" 600 ms "budget").
// Commas: under 150, 200 or 300 ms, and at odds below 10^-1.4 to 10^-0.8;
// 300 ms at 10^-1 made the fewest errors. Commas from the pause alone were tried before
// and dropped (every threshold from 80 to 350 ms made more errors than none): a comma's
// pause overlaps a sentence end's; the odds tell some of them apart. Where the odds are
// wrong: "the pound or hash key" 110 ms "please try again" (a sentence end the model
// finds 3.8 times less likely than going on).
//
// Before "or" the sentence goes on (an open word), but a pause of 150 ms or more there is
// a comma: the speaker sets the alternative apart ("to decrease or increase your volume,"
// 160 ms "or ..."; "followed by the pound," 170 ms "or hash key"), while a pair said in
// one breath keeps none ("mute" 130 ms "or unmute"; "delete" 120 ms "or undelete"). Where
// it is wrong: "press star for help" 180 ms "or pound to exit". Of 100 to 200 ms on the
// tuning recordings, 150 ms made the fewest errors (7 words fewer than no such comma; 120
// ms 4, 200 ms 2); on the held-out ones 6 fewer against the package's text, 8 with each
// prompt a sentence. Before "and" too, every pause made more errors than none (a comma
// before "and" is rarer than a pause there). Commas at a pause too short for a stop (60 to
// 150 ms, whatever the odds) and a comma at the first break of a sentence that opens with
// a clause ("if", "to", "when", ...) were tried and dropped: more errors, or none fewer. So
// was a comma after a word that opens a sentence ("well", "yes", "sorry", ... as its first
// or second word, at a pause of 60 ms or more: "I'm sorry," 100 ms "that number"): 5 errors
// fewer on the tuning recordings, 4 more on the held-out ones.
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
  std::int64_t openWordsHoldMs = 800;  // a pause this long ends a sentence even after "the"
  // The language model's odds of a sentence boundary (log10 of how much likelier an end is
  // than the words going on): each power of ten counts as this many ms of pause, for or
  // against. 0: the pause alone.
  std::int64_t oddsWeightMs = 50;
  // A break (a sentence end by the rules above) shorter than this, where the odds are below
  // commaOddsBelow (thousandths of log10: -1000, ten times less likely), is a comma. 0: none.
  std::int64_t commaPauseUnderMs = 300;
  std::int32_t commaOddsBelow = -1000;
  // A pause of at least this long (and shorter than openWordsHoldMs) before "or", where the
  // sentence goes on, is a comma, unless the word before leaves it open. 0: none.
  std::int64_t commaBeforeOrMs = 150;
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
