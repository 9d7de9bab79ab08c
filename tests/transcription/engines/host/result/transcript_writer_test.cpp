// The engine's words as a person writes them: spoken utterances in, written results out,
// through the writer the speech service publishes with.
#include "transcription/engines/host/result/transcript_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace velloran::testing {
namespace {

using namespace velloran::engines;

// A small word list of the kind the system's is: names only capitalized, words that are
// also common words in both cases.
const char* const kFixtureList =
    "Monday\nMay\nmay\nEnglish\nNASA\nBill\nbill\nJohnson\nSmith\nsmith\nFriday\nMAC\nMac\nParis\nGerman\n"
    "Ann\n";

// Each call parses the list afresh and hands it out as shared const, so writers in different tests
// or rounds have no list state in common.
std::shared_ptr<const CasedWordList> fixtureNames() {
  return std::make_shared<const CasedWordList>(CasedWordList::fromText(kFixtureList));
}

// Utterances as they are spoken: words 300 ms long, 50 ms apart; "~" a short pause
// (100 ms), "~N" one of N ms, "/" a long one (600 ms); "//" ends the chunk (the next one
// starts 600 ms later), "///" too, after a pause of 1 s, "|" too, with no pause of its own
// (a chunk cut at its longest). "{N}": the language model's odds
// of a sentence boundary before the next word (N thousandths of log10 likelier as an end
// than as going on), as the decoder helper would send them; 0 elsewhere.
std::vector<std::vector<EngineWord>> spoken(const std::string& script) {
  // The script is read token by token. `at` is the time at which the next word would start, and
  // marks only move it or open a chunk, so a mark takes effect through the word that follows it.
  std::vector<std::vector<EngineWord>> chunks(1);
  std::istringstream in(script);
  std::string word;
  std::int64_t at = 0;
  std::optional<std::int32_t> odds;
  while (in >> word) {
    if (word == "~") {
      // Every word already leaves 50 ms behind it, so a mark adds only the rest of its pause: "a /
      // b" puts a at 0 to 300, moves `at` from 350 to 900, and b starts 600 ms after a ended.
      at += 50;
    } else if (word.size() > 1 && word[0] == '~') {
      // For "~230" after a word ending at 300, `at` goes from 350 to 530, a gap of 230 ms. The
      // test for a bare "~" has to come first and this branch needs more than one character, or
      // `stoll` would be given no digits and throw.
      at += std::stoll(word.substr(1)) - 50;
    } else if (word.front() == '{' && word.back() == '}') {
      // The odds are kept until a word is read, so pause and chunk marks may stand between them
      // and that word.
      odds = std::stoi(word.substr(1, word.size() - 2));
    } else if (word == "|") {
      // The clock stays put, so the gap across the cut is whatever came before: 200 ms in "agree
      // ~200 | we", the plain 50 ms without a pause mark.
      chunks.emplace_back();
    } else if (word == "/") {
      at += 550;
    } else if (word == "//" || word == "///") {
      at += word == "//" ? 550 : 950;
      // Two of these marks in a row leave a chunk without words between them, which the arrival
      // order test relies on.
      chunks.emplace_back();
    } else {
      EngineWord next{word, at, at + 300};
      if (odds) {
        // Realistic log probabilities whose sum is the odds asked for.
        for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk) {
          if (chunk->empty()) continue;
          chunk->back().odds.endAfter = -1000;
          break;
        }
        next.odds.startHere = -2000;
        // The odds of a boundary are endAfter + startHere - goOn. For {400}, goOn is -3400 and
        // -1000 - 2000 + 3400 gives 400; for {-1200}, goOn is -1800 and the sum is -1200. All
        // three stay at or below 0, as log probabilities must, while N is at least -3000.
        next.odds.goOn = -3000 - *odds;
        // Without the reset the same odds would be put on every later word too.
        odds.reset();
      }
      chunks.back().push_back(next);
      at += 350;
    }
  }
  return chunks;
}

// Feeds the chunks in order from one thread, which makes this the reference the shuffled arrivals
// are compared with. `results` is declared before the writer because the callback writes to it by
// reference, so it has to outlive the writer.
std::vector<SpeechTranscriberResult> writeAll(const std::vector<std::vector<EngineWord>>& chunks,
                                              std::shared_ptr<const CasedWordList> names = fixtureNames()) {
  std::vector<SpeechTranscriberResult> results;
  TranscriptWriter writer(std::move(names), [&](SpeechTranscriberResult&& r) { results.push_back(std::move(r)); });
  for (std::size_t i = 0; i < chunks.size(); ++i) writer.take(i, chunks[i]);
  // The last utterance is held back because no next word settles its ending; `finish` releases it.
  writer.finish();
  return results;
}

// Joins with one space and trims nothing, so a result that began or ended with a space of its own
// would show up as a double space in the comparison.
std::string textOf(const std::vector<SpeechTranscriberResult>& results) {
  std::string text;
  for (const auto& r : results) text += (text.empty() ? "" : " ") + r.text.characters;
  return text;
}

struct Case {
  const char* name;
  const char* spoken;
  const char* written;
};

TEST(TranscriptWriter, WritesWhatWasSaidAsAPersonWritesIt) {
  // Rows are best read in pairs that differ in one thing. A 100 ms pause leaves "first we review"
  // whole, but with {400} it ends a sentence. At 230 ms, {-1200} gives a comma and {-600} a full
  // stop. At 600 ms even {-1500} does not prevent the stop. "may", "bill" and "smith" stay small
  // because the fixture has them in both cases, while a title does not make "smith" a name.
  const Case cases[] = {
      // Sentences: told from the pauses, across chunks and several in one chunk.
      {"a pause ends a sentence", "good morning everyone / thanks for joining",
       "Good morning everyone. Thanks for joining."},
      {"a sentence runs on into the next chunk", "we looked at the // budget yesterday / it is fine",
       "We looked at the budget yesterday. It is fine."},
      {"a chunk ends a sentence and holds two", "that is all // next item / then lunch",
       "That is all. Next item. Then lunch."},
      {"a short pause is no sentence's end", "first ~ we review the plan", "First we review the plan."},
      {"words that leave a sentence open", "we talked about the / budget and / hiring",
       "We talked about the budget and hiring."},
      {"unless the speaker stops a second", "we can do for /// the next item", "We can do for. The next item."},
      // The language model's odds weigh for or against an end, and tell a comma.
      {"odds for an end make a short pause one", "welcome to the directory ~ {400} please say a name",
       "Welcome to the directory. Please say a name."},
      {"odds against an end hold a sentence over a pause", "please wait a moment ~150 {-1000} while i connect you",
       "Please wait a moment while I connect you."},
      {"a short break the model finds unlikely as an end is a comma",
       "to record your message ~230 {-1200} press three / to quit ~230 {-600} hang up",
       "To record your message, press three. To quit. Hang up."},
      {"a long pause ends a sentence whatever the odds", "that is all / {-1500} press three",
       "That is all. Press three."},
      {"a comma across chunks", "if you agree ~200 | {-1500} we ship", "If you agree, we ship."},
      {"no comma after an open word nor a title", "we talked about the ~230 {-1200} budget with mr ~230 {-1200} johnson",
       "We talked about the budget with Mr. Johnson."},
      {"a pause before or sets the alternative apart", "to lower your volume ~160 or hang up / mute ~100 or unmute",
       "To lower your volume, or hang up. Mute or unmute."},
      {"but not after a word that leaves the sentence open", "press the ~200 or key",
       "Press the or key."},
      {"a comma before or across chunks", "press one to listen ~170 | or two to delete",
       "Press one to listen, or two to delete."},
      // Questions: told from a sentence's opening words.
      {"questions", "do you agree / can we ship it / how many people came / why not / what is the plan",
       "Do you agree? Can we ship it? How many people came? Why not? What is the plan?"},
      {"a question across chunks", "is the // plan done yet / yes", "Is the plan done yet? Yes."},
      {"openings that do not ask", "what we need is time / when done hang up / have a seat",
       "What we need is time. When done hang up. Have a seat."},
      // Case.
      {"I and its contractions", "i think i'm right and i'll check what i've got",
       "I think I'm right and I'll check what I've got."},
      {"names from the word list", "we meet on monday in may with bill johnson from nasa",
       "We meet on Monday in may with bill Johnson from NASA."},
      {"names in English, German and possessives", "ann speaks english and german / monday's agenda",
       "Ann speaks English and German. Monday's agenda."},
      {"of several capitalized forms the one with a first capital", "the mac", "The Mac."},
      {"titles", "mr johnson and mrs smith met dr smith", "Mr. Johnson and Mrs. smith met Dr. smith."},
      {"a doctor before a name is a title", "doctor johnson said see a doctor", "Dr. Johnson said see a doctor."},
      {"a title ends a sentence with one stop", "thank you mister", "Thank you Mr."},
      // Numbers.
      {"digits from ten, words below", "we have twenty five people in three rooms and ten chairs",
       "We have 25 people in three rooms and 10 chairs."},
      {"hundreds and thousands", "one hundred and five or three thousand two hundred or a hundred",
       "105 or 3,200 or a hundred."},
      {"hundreds spoken in pairs, and millions", "fifteen hundred people and two million users and twenty five million",
       "1500 people and two million users and 25 million."},
      {"a number that does not continue", "one two three four", "One two three four."},
      {"times", "the call is at ten thirty or nine oh five or twelve fifteen",
       "The call is at 10:30 or 9:05 or 12:15."},
      {"percentages", "sales grew twenty five percent and five percent", "Sales grew 25% and 5%."},
      {"decimals and versions", "version two point one and one point two point three and two point five percent",
       "Version 2.1 and 1.2.3 and 2.5%."},
      {"years", "in nineteen ninety nine and twenty twenty six and two thousand five and the nineteen nineties",
       "In 1999 and 2026 and 2005 and the 1990s."},
      {"money", "it costs twenty dollars or one dollar or five dollars", "It costs $20 or $1 or $5."},
      {"ordinals from ten", "the twenty first and the fifteenth and the third", "The 21st and the 15th and the third."},
      {"zero stays a word", "zero", "Zero."},
  };
  // Each row gets a writer of its own, so no open sentence carries over to the next row, and
  // EXPECT lets the rest of the table run after a mismatch.
  for (const Case& c : cases) {
    EXPECT_EQ(textOf(writeAll(spoken(c.spoken))), c.written) << c.name << ": " << c.spoken;
  }
}

// A written word that stands for several spoken ones spans them exactly; every other
// word keeps its time, and the runs spell the text.
TEST(TranscriptWriter, AWrittenWordSpansExactlyTheSpokenWordsItStandsFor) {
  // The input holds what a decoder adds to plain words: a filler, "<sil>", which must leave no
  // text and no run, and a pronunciation variant, "twenty(2)", which must be read as "twenty". The
  // gaps between the words are uneven so that a time taken from the wrong word is noticed.
  const auto results = writeAll({{{"we", 0, 200},
                                  {"<sil>", 200, 260},
                                  {"grew", 260, 500},
                                  {"twenty(2)", 510, 800},
                                  {"five", 820, 1000},
                                  {"percent", 1010, 1400},
                                  {"on", 1450, 1600},
                                  {"monday", 1600, 2000}}});
  ASSERT_EQ(results.size(), 1u);
  const auto& r = results[0];
  EXPECT_EQ(r.text.characters, "We grew 25% on Monday.");
  struct Expected {
    const char* text;
    std::int64_t startMs, endMs;
  };
  // " 25%" runs from the start of "twenty" at 510 to the end of "percent" at 1400, taking in the
  // small gaps between the three words. The space before a word belongs to that word's run, and
  // the full stop to the run of the last word.
  const Expected expected[] = {{"We", 0, 200}, {" grew", 260, 500}, {" 25%", 510, 1400}, {" on", 1450, 1600},
                               {" Monday.", 1600, 2000}};
  ASSERT_EQ(r.text.runs.size(), std::size(expected));
  // `at` is the end of the run before. Each run has to begin there and the last has to reach the
  // end of the text, so the runs cover it without gap or overlap.
  std::size_t at = 0;
  for (std::size_t i = 0; i < r.text.runs.size(); ++i) {
    const AttributedRun& run = r.text.runs[i];
    EXPECT_EQ(run.begin, at);
    EXPECT_EQ(r.text.characters.substr(run.begin, run.end - run.begin), expected[i].text);
    // An assertion that stops the test, because the next lines dereference the range.
    ASSERT_TRUE(run.audioTimeRange);
    EXPECT_EQ(run.audioTimeRange->start.value, expected[i].startMs) << expected[i].text;
    // A range holds a start and a duration, not an end: for " 25%" it is 510 and 890, which add up
    // to 1400.
    EXPECT_EQ(run.audioTimeRange->start.value + run.audioTimeRange->duration.value, expected[i].endMs)
        << expected[i].text;
    at = run.end;
  }
  EXPECT_EQ(at, r.text.characters.size());
  EXPECT_EQ(r.range.start.value, 0);
  EXPECT_EQ(r.range.duration.value, 2000);
}

// Chunks come back from the workers in any order and from several threads; the results
// are published in the file's order and are the same whatever the order of arrival.
TEST(TranscriptWriter, TheSameResultsWhateverTheOrderChunksArriveIn) {
  // Six chunks, the fifth of them empty. Sentences cross chunk borders, but a result stays with
  // its chunk: "Is the" and "budget done? We are at 90% of the" are two results.
  const auto chunks = spoken(
      "good morning everyone // is the // budget done / we are at ninety percent of the // plan / what about monday "
      "// // thanks");
  const auto inOrder = writeAll(chunks);
  ASSERT_EQ(inOrder.size(), 5u) << "a chunk without words gives no result";
  // The fixed seed gives the same twenty orders on every run of a build; only the interleaving of
  // the threads varies.
  std::mt19937 shuffle(24);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::size_t> order(chunks.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), shuffle);
    std::vector<SpeechTranscriberResult> results;
    // The workers share `results` through the callback, so each push is made under this lock.
    std::mutex mutex;
    TranscriptWriter writer(fixtureNames(), [&](SpeechTranscriberResult&& r) {
      std::lock_guard lock(mutex);
      results.push_back(std::move(r));
    });
    std::vector<std::thread> workers;
    for (std::size_t w = 0; w < 3; ++w) {
      // `w` is copied because the loop changes it while threads start. Everything else is captured
      // by reference, which holds because the threads are joined before those variables go out of
      // scope.
      workers.emplace_back([&, w] {
        // Worker w takes every third place of the shuffled order. With six chunks, worker 0 has
        // places 0 and 3, worker 1 has 1 and 4, and worker 2 has 2 and 5, so each chunk is taken
        // once.
        for (std::size_t k = w; k < order.size(); k += 3) writer.take(order[k], chunks[order[k]]);
      });
    }
    // All chunks must be in before `finish`, since a chunk taken after it is ignored.
    for (auto& t : workers) t.join();
    writer.finish();
    // Stops the test on a wrong count, as the loop below indexes both lists. Comparing place by
    // place checks the order of publication as well as the content.
    ASSERT_EQ(results.size(), inOrder.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i].text, inOrder[i].text) << "round " << round;
      EXPECT_EQ(results[i].range, inOrder[i].range) << "round " << round;
    }
  }
  EXPECT_EQ(textOf(inOrder), "Good morning everyone. Is the budget done? We are at 90% of the plan. What about Monday? Thanks.");
}

// How an utterance ends depends on the word after it, so each one waits for the next chunk with
// words or for `finish`. The counts below follow that wait step by step.
TEST(TranscriptWriter, PublishesAnUtteranceOnlyOnceTheNextWordIsKnown) {
  std::vector<SpeechTranscriberResult> results;
  TranscriptWriter writer(fixtureNames(), [&](SpeechTranscriberResult&& r) { results.push_back(std::move(r)); });
  const auto chunks = spoken("we start // now // thanks");
  writer.take(1, chunks[1]);
  EXPECT_TRUE(results.empty()) << "chunk 0 is not in yet";
  // Chunk 0 fills the gap, and "now" from the waiting chunk 1 settles its ending. Chunk 1 itself
  // stays back, because its own next word is still unknown.
  writer.take(0, chunks[0]);
  ASSERT_EQ(results.size(), 1u) << "chunk 0 is written once chunk 1's first word is known";
  EXPECT_EQ(results[0].text.characters, "We start.");
  // This releases "Now." and holds "Thanks." until `finish`; the repeated call must not add a
  // second "Thanks."
  writer.take(2, chunks[2]);
  writer.take(2, chunks[2]);  // a number taken twice is ignored
  ASSERT_EQ(results.size(), 2u);
  writer.finish();
  writer.take(3, {{"late", 90000, 90300}});  // nothing after the end
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(textOf(results), "We start. Now. Thanks.");
}

// Without names, "bill" and "monday" stay small, while "I", sentence openings, stops and times do
// not depend on the list and are still written.
TEST(CasedWordList, AMissingListLeavesNamesAsHeardAndTheRestWritten) {
  const CasedWordList missing = CasedWordList::fromFile("/nonexistent/american-english");
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(textOf(writeAll(spoken("i met bill on monday at ten thirty / ok"),
                            std::make_shared<const CasedWordList>(missing))),
            "I met bill on monday at 10:30. Ok.");
}

// This reads the list installed on the machine, so it fails where that file is absent, unlike the
// other tests, which bring their own list or none.
TEST(CasedWordList, TheSystemsListGivesNamesDaysMonthsLanguagesAndAcronyms) {
  const CasedWordList list = CasedWordList::fromFile(kCasedWordListPath);
  ASSERT_FALSE(list.empty()) << kCasedWordListPath << " (Debian's wamerican) is read";
  const std::pair<const char*, const char*> capitalized[] = {
      {"monday", "Monday"}, {"january", "January"}, {"english", "English"}, {"paris", "Paris"},
      {"nasa", "NASA"},     {"tv", "TV"},           {"december", "December"}, {"japanese", "Japanese"},
  };
  for (const auto& [word, written] : capitalized) {
    // Null means that the word has no capitalized form to use, so it must be ruled out before the
    // dereference below.
    ASSERT_NE(list.capitalized(word), nullptr) << word;
    EXPECT_EQ(*list.capitalized(word), written);
  }
  // For these the answer has to be null, which leaves the word as heard; returning a capitalized
  // form would turn every "may" or "bill" in a sentence into a name.
  for (const char* common : {"may", "bill", "smith", "meeting", "the", "press", "internet"}) {
    EXPECT_EQ(list.capitalized(common), nullptr) << common;
  }
  EXPECT_EQ(*CasedWordList::onThisSystem()->capitalized("friday"), "Friday");
}

}  // namespace
}  // namespace velloran::testing
