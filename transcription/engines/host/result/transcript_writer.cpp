/*
 * Puts chunks that arrive in any order back in sequence, then writes their words with capitals,
 * commas and stops. take parks a chunk and drains the unbroken run that starts at next_; an
 * utterance with words waits in held_ until the next one, or finish, shows what follows it.
 * sentenceOpen_ and openingWords_ carry an unfinished sentence from one writeHeld call to the
 * next. All of this runs under mutex_, the publish callback included, so that callback must not
 * call back into the writer.
 */
#include "transcription/engines/host/result/transcript_writer.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velloran::engines {
namespace {

template <std::size_t N>
bool among(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Words after which a sentence goes on, whatever the pause: articles, conjunctions,
// prepositions and possessives that need what follows ("the" pause "budget").
bool leavesSentenceOpen(std::string_view spokenLastWord) {
  static constexpr std::array<std::string_view, 24> kOpen = {
      "the", "a",    "an",   "and",  "or",    "but",  "of",    "to",    "for",  "with", "from",  "by",
      "my",  "your", "our",  "their", "his",  "her",  "its",   "is",    "are",  "was",  "were",  "if"};
  return among(spokenLastWord, kOpen);
}

// Words that go on with the sentence before them: a sentence does not open with them.
bool continuesSentence(std::string_view spokenFirstWord) {
  static constexpr std::array<std::string_view, 5> kContinuing = {"and", "or", "nor", "than", "of"};
  return among(spokenFirstWord, kContinuing);
}

// Does a sentence that opens with these spoken words ask?
bool asks(const std::vector<std::string>& opening) {
  if (opening.empty()) return false;
  static constexpr std::array<std::string_view, 9> kQuestionWords = {"what", "who",   "whom", "whose", "which",
                                                                     "when", "where", "why",  "how"};
  static constexpr std::array<std::string_view, 33> kAsking = {
      "is",     "are",     "was",      "were",   "do",     "does",    "did",     "can",    "could",
      "will",   "would",   "should",   "shall",  "have",   "has",     "had",     "may",    "might",
      "must",   "am",      "isn't",    "aren't", "don't",  "doesn't", "didn't",  "can't",  "couldn't",
      "won't",  "wouldn't", "shouldn't", "haven't", "hasn't", "wasn't"};
  static constexpr std::array<std::string_view, 22> kSubjects = {
      "i",    "you",  "we",     "they",  "he",     "she",    "it",      "there",   "this",     "that",    "these",
      "those", "the", "anyone", "anybody", "someone", "somebody", "everyone", "everybody", "your", "our", "my"};
  static constexpr std::array<std::string_view, 6> kHowWhat = {"many", "much", "long", "often", "far", "about"};
  const std::string_view first = opening[0];
  const std::string_view second = opening.size() > 1 ? std::string_view(opening[1]) : std::string_view();
  if (first == "why") return true;
  if (among(first, kQuestionWords)) {
    // The second word separates a question from a clause: "when do" asks, "when you" does not.
    // "how many" and "what about" ask although no verb follows.
    return among(second, kAsking) || ((first == "how" || first == "what") && among(second, kHowWhat));
  }
  return among(first, kAsking) && among(second, kSubjects);
}

// A text that starts with a digit or "$" is left as it is.
void capitalizeFirstLetter(std::string& text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
}

// A merged number holds several spoken words: for "10:30", spoken as "ten thirty", this gives
// "ten" and lastSpokenWord gives "thirty".
std::string firstSpokenWord(const TimedWord& word) { return word.spoken.substr(0, word.spoken.find(' ')); }

std::string lastSpokenWord(const TimedWord& word) {
  const std::size_t space = word.spoken.rfind(' ');
  return space == std::string::npos ? word.spoken : word.spoken.substr(space + 1);
}

// How much likelier the language model finds a sentence ending between two words than the
// words going on, in thousandths of log10: log P(</s> | word) + log P(following | <s>) -
// log P(following | word). 0 where the helper sent no odds.
std::int64_t boundaryOdds(const TimedWord& word, const TimedWord& following) {
  // With endAfter -800, startHere -1200 and goOn -2500 the result is +500: an end is about three
  // times likelier than going on.
  return std::int64_t{word.lastOdds.endAfter} + following.firstOdds.startHere - following.firstOdds.goOn;
}

CMTime milliseconds(std::int64_t ms) { return CMTime{ms, kResultTimescale, kCMTimeFlags_Valid, 0}; }

CMTimeRange spanOf(std::int64_t startMs, std::int64_t endMs) {
  return CMTimeRange{milliseconds(startMs), milliseconds(std::max<std::int64_t>(0, endMs - startMs))};
}

}  // namespace

TranscriptWriter::TranscriptWriter(std::shared_ptr<const CasedWordList> names, Publish publish, WritingRules rules)
    : names_(names ? std::move(names) : std::make_shared<const CasedWordList>()),
      publish_(std::move(publish)),
      rules_(rules) {}

void TranscriptWriter::take(std::uint64_t sequence, std::vector<EngineWord> words) {
  std::lock_guard lock(mutex_);
  // A number already drained is dropped here; for one still waiting in early_, emplace keeps the
  // first arrival.
  if (finished_ || sequence < next_) return;
  early_.emplace(sequence, std::move(words));
  for (auto it = early_.find(next_); it != early_.end(); it = early_.find(next_)) {
    std::vector<TimedWord> spoken;
    for (const EngineWord& entry : it->second) {
      std::string word = spokenWord(entry.text);
      if (word.empty()) continue;
      spoken.push_back({word, word, entry.startMs, entry.endMs, entry.odds, entry.odds});
    }
    early_.erase(it);
    ++next_;
    // A chunk without words advances next_ but leaves held_ waiting, so the pause measured later
    // spans the silent chunk too.
    if (spoken.empty()) continue;
    Utterance utterance{writtenWords(spoken, rules_.names ? *names_ : CasedWordList(),
                                     WordRules{rules_.numbers, rules_.pronounI, rules_.titles})};
    // The held utterance must be written before it is replaced, while the pointer to the new one's
    // first word is still valid.
    if (held_) writeHeld(&utterance.words.front());
    held_ = std::move(utterance);
  }
}

void TranscriptWriter::finish() {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  finished_ = true;
  // Needs every chunk to have been taken: those waiting in early_ behind a gap are not written
  // here.
  if (held_) writeHeld(nullptr);
  held_.reset();
}

void TranscriptWriter::writeHeld(const TimedWord* after) {
  const std::vector<TimedWord>& words = held_->words;
  SpeechTranscriberResult result;
  result.isFinal = true;
  std::string& text = result.text.characters;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const TimedWord& word = words[k];
    const TimedWord* following = k + 1 < words.size() ? &words[k + 1] : after;
    std::string written = word.text;
    if (rules_.sentences) {
      // False at the very start and after each stop, so the next word opens a sentence even when
      // it comes from another utterance.
      if (!sentenceOpen_) {
        capitalizeFirstLetter(written);
        openingWords_.clear();
      }
      // Splits the spoken form, not the written one, so a merged number such as "ten thirty" fills
      // both places by itself.
      for (std::size_t from = 0; openingWords_.size() < 2 && from <= word.spoken.size();) {
        const std::size_t space = std::min(word.spoken.find(' ', from), word.spoken.size());
        openingWords_.push_back(word.spoken.substr(from, space - from));
        from = space + 1;
      }
      const std::int64_t pause = following ? following->startMs - word.endMs : 0;
      const bool open = following && rules_.openWords && pause < rules_.openWordsHoldMs &&
                        (leavesSentenceOpen(lastSpokenWord(word)) || continuesSentence(firstSpokenWord(*following)));
      // A pause of 90 ms with odds of +600 weighs 90 + 50 * 600 / 1000 = 120 ms and reaches the
      // default 110. The division drops fractions toward zero.
      const std::int64_t weighed =
          following ? pause + rules_.oddsWeightMs * boundaryOdds(word, *following) / 1000 : 0;
      // A break: a sentence's end, unless the model finds it unlikely and the pause is short,
      // which makes it a comma.
      const bool pauses = following && weighed >= rules_.sentencePauseMs && !open;
      // Needed as a case of its own because "or" sets open, which rules out pauses below
      // openWordsHoldMs.
      const bool beforeOr = following && rules_.commaBeforeOrMs > 0 && pause >= rules_.commaBeforeOrMs &&
                            pause < rules_.openWordsHoldMs && firstSpokenWord(*following) == "or" &&
                            !leavesSentenceOpen(lastSpokenWord(word));
      // Tested before the stop, so a comma wins where both would apply. With odds of -1200 the
      // weight takes 60 ms off, so by default pauses of 170 to 299 ms become commas; from 300 ms
      // on it is a stop.
      if ((pauses && pause < rules_.commaPauseUnderMs && boundaryOdds(word, *following) < rules_.commaOddsBelow) ||
          beforeOr) {
        // No comma after a title's stop ("Mr.").
        if (!written.empty() && written.back() != ',' && written.back() != '.') written += ',';
        sentenceOpen_ = true;
      } else if (!following || pauses) {
        const char stop = rules_.questions && asks(openingWords_) ? '?' : '.';
        // A word that already ends in a full stop, such as "Mr." or "a.m.", gets no second one,
        // but a question mark is still added.
        if (stop == '?' || written.empty() || written.back() != '.') written += stop;
        sentenceOpen_ = false;
      } else {
        sentenceOpen_ = true;
      }
    }
    const std::size_t begin = text.size();
    if (!text.empty()) text += ' ';
    text += written;
    result.text.runs.push_back({begin, text.size(), spanOf(word.startMs, word.endMs)});
  }
  // Needs at least one word, which take ensures by holding no empty utterance.
  std::int64_t end = words.front().startMs;
  for (const TimedWord& word : words) end = std::max(end, word.endMs);
  result.range = spanOf(words.front().startMs, end);
  publish_(std::move(result));
}

}  // namespace velloran::engines
