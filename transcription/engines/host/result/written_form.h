// The written form of recognized words: what a person taking notes of a meeting writes for
// the words the engine heard. Only the form changes (case, digits, punctuation), never which
// words were heard: every written word stands for one spoken word, or for a run of spoken
// words that a writer writes as one ("twenty five percent" -> "25%"), and spans exactly
// their time, from the first one's start to the last one's end.
//
// Within one utterance (writtenWords), in this order:
//   numbers  digits from 10 up ("twenty five" -> "25", "one hundred and five" -> "105",
//            "three thousand two hundred" -> "3,200"), words for zero to nine ("two
//            options"); always digits for times ("ten thirty" -> "10:30", "nine oh five"
//            -> "9:05": an hour of one to twelve and minutes of ten to fifty-nine or "oh"
//            and a digit), percentages ("five percent" -> "5%"), money ("twenty dollars"
//            -> "$20"), decimals and versions ("two point five" -> "2.5", "version one
//            point two point three" -> "version 1.2.3"), years ("nineteen ninety nine" ->
//            "1999", "twenty twenty six" -> "2026", "two thousand five" -> "2005") and
//            ordinals from 10 up ("twenty first" -> "21st"). "a hundred" stays words: "a"
//            is no number a writer writes as a digit.
//   "I"      "i" and its contractions ("i'm" -> "I'm").
//   titles   "mr", "mister" -> "Mr."; "mrs" -> "Mrs."; "ms" -> "Ms."; "dr" -> "Dr.";
//            "doctor" before a name -> "Dr." ("doctor smith" -> "Dr. Smith", but "a doctor").
//   names    a word that the cased word list holds only capitalized is written so: days,
//            months, languages, people, places ("monday" -> "Monday", "english" ->
//            "English"), acronyms ("nasa" -> "NASA"); a word the list also holds in lower
//            case stays lower case ("may", "bill", "smith"). Letters with stops ("u.s.")
//            are capitals, but for "a.m.", "p.m.", "e.g." and "i.e.".
//
// Across utterances (TranscriptWriter): sentences, told from the pauses between words and
// from the words. See transcript_writer.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "transcription/engines/protocol/engine_word.h"

namespace velloran::engines {

// The cased English word list Velloran reads names from: Debian's wamerican package.
inline constexpr const char* kCasedWordListPath = "/usr/share/dict/american-english";

// Which lower-case words are written capitalized: those a word list holds only with
// capitals. One word a line; lines with characters outside ASCII are ignored.
class CasedWordList {
 public:
  CasedWordList() = default;  // holds nothing: every word stays as heard

  static CasedWordList fromText(std::string_view lines);
  // The list in the file at `path`; an empty list when it is missing or unreadable (the
  // transcript is then written without names, nothing fails).
  static CasedWordList fromFile(const std::string& path);
  // kCasedWordListPath, read once per process.
  static std::shared_ptr<const CasedWordList> onThisSystem();

  // The capitalized form of `lowerWord` ("monday" -> "Monday"), or nullptr when the list
  // holds it in lower case or not at all. Of several capitalized forms, the one with only
  // its first letter a capital ("Mac" before "MAC"), else the first in the list.
  const std::string* capitalized(std::string_view lowerWord) const;

  bool empty() const { return capitalized_.empty(); }

 private:
  std::unordered_map<std::string, std::string> capitalized_;
};

// A word with its time on the file's time line.
struct TimedWord {
  std::string text;    // as written
  std::string spoken;  // the words heard, lower case, separated by single spaces
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  SentenceOdds firstOdds = {};  // the language model's odds around its first spoken word
  SentenceOdds lastOdds = {};   // and around its last (engine_word.h)

  friend bool operator==(const TimedWord&, const TimedWord&) = default;
};

// Which of the rules above apply (all, in the program; the benchmark turns each off to
// measure it). Names are off with an empty word list.
struct WordRules {
  bool numbers = true;
  bool pronounI = true;
  bool titles = true;
};

// The written words of one utterance's spoken words (each TimedWord's text the word heard,
// lower case as the engine spells it). Numbers, "I", titles and names as above; no sentence
// case or punctuation.
std::vector<TimedWord> writtenWords(const std::vector<TimedWord>& spoken, const CasedWordList& names,
                                    WordRules rules = {});

}  // namespace velloran::engines
