// The whole service through the speech seam, on real recordings: results, their times,
// the end of the result stream, and the same transcript whatever the pool size.
#include "transcription/engines/host/pocketsphinx_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "tests/transcription/engines/test_audio.h"
#include "transcription/engines/host/decoder_pool.h"

namespace velloran::testing {
namespace {

using namespace velloran::engines;


double secondsOf(CMTime t) { return static_cast<double>(t.value) / t.timescale; }
double endOf(CMTimeRange r) { return secondsOf(r.start) + secondsOf(r.duration); }

struct Transcription {
  std::optional<CMTime> lastSampleTime;
  std::vector<SpeechTranscriberResult> results;  // in time order
  bool firstResultBeforeFeedEnded = false;

  std::string text() const {
    std::string joined;
    for (const auto& r : results) joined += (joined.empty() ? "" : " ") + r.text.characters;
    return joined;
  }
  // The words heard, as the phrases below state them: the text in lower case without its
  // punctuation (numbers stay digits: "10 of clubs").
  std::string words() const {
    std::string heard;
    for (char c : text()) {
      if (c == '.' || c == ',' || c == '?') continue;
      heard += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return heard;
  }
};

// Drives the service the way the transcription logic does: a collector thread reads the
// results while this thread feeds the file and then finishes the analysis.
Transcription transcribe(const std::string& path, std::size_t workers) {
  auto service = makePocketSphinxService(ModelCatalog::onThisSystem(), workers);
  const auto locale = service->supportedLocale(Locale{"en-US"});
  EXPECT_TRUE(locale);
  std::shared_ptr<SpeechTranscriber> transcriber =
      service->makeTranscriber(*locale, {}, {}, {ResultAttributeOption::audioTimeRange});
  auto file = service->openAudioFile(path);
  auto analyzer = service->makeAnalyzer({transcriber});

  std::atomic<bool> feedEnded{false};
  Transcription out;
  std::jthread collector([&](std::stop_token stop) {
    while (auto result = transcriber->nextResult(stop)) {
      if (out.results.empty() && !feedEnded) out.firstResultBeforeFeedEnded = true;
      out.results.push_back(std::move(*result));
    }
  });
  out.lastSampleTime = analyzer->analyzeSequence(*file);
  feedEnded = true;
  if (out.lastSampleTime) {
    analyzer->finalizeAndFinish(*out.lastSampleTime);
  } else {
    analyzer->cancelAndFinishNow();
  }
  collector.join();
  std::stable_sort(out.results.begin(), out.results.end(), [](const auto& a, const auto& b) {
    return secondsOf(a.range.start) < secondsOf(b.range.start);
  });
  return out;
}

void expectWellFormed(const SpeechTranscriberResult& result) {
  EXPECT_TRUE(result.isFinal);
  const std::string& text = result.text.characters;
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.front(), ' ');
  EXPECT_NE(text.back(), ' ');
  EXPECT_EQ(text.find("  "), std::string::npos) << text;
  std::size_t next = 0;
  for (std::size_t i = 0; i < result.text.runs.size(); ++i) {
    const AttributedRun& run = result.text.runs[i];
    EXPECT_EQ(run.begin, next) << "runs cover the text without gap";
    next = run.end;
    const std::string word = text.substr(run.begin, run.end - run.begin);
    EXPECT_EQ(word.front() == ' ', i > 0) << "'" << word << "'";
    EXPECT_EQ(word.find_first_of("<>[]()+"), std::string::npos) << word;
    ASSERT_TRUE(run.audioTimeRange);
    EXPECT_GE(secondsOf(run.audioTimeRange->start), secondsOf(result.range.start));
    EXPECT_LE(endOf(*run.audioTimeRange), endOf(result.range) + 1e-9);
    EXPECT_GE(secondsOf(run.audioTimeRange->duration), 0.0);
  }
  EXPECT_EQ(next, text.size());
}

class RecordedSpeech : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder;
    // About 14 s: five utterances with pauses of 0.8 s.
    const std::string cards = kTestData + "/cards/";
    std::string parts;
    for (const std::string& part : {kShortSentence, kCards, kSecondSentence, cards + "001.wav", cards + "002.wav"}) {
      const std::string padded = folder_->file("part" + std::to_string(parts.size()) + ".wav");
      ASSERT_TRUE(runQuietly("sox " + quoted(part) + " " + quoted(padded) + " pad 0 0.8"));
      parts += " " + quoted(padded);
    }
    ASSERT_TRUE(runQuietly("sox" + parts + " " + quoted(folder_->file("meeting.wav"))));
    const std::string meeting = quoted(folder_->file("meeting.wav"));
    ASSERT_TRUE(runQuietly("sox " + meeting + " " + meeting + " " + meeting + " " + meeting + " " +
                           quoted(folder_->file("meeting-four-times.wav"))));
    makeRecordingConditions();
    ASSERT_TRUE(runQuietly("ffmpeg -y -i " + quoted(kShortSentence) + " -ar 44100 -ac 2 -c:a libmp3lame " +
                           quoted(folder_->file("sentence.mp3"))));
    ASSERT_TRUE(runQuietly("sox -n -r 16000 -c 1 -b 16 " + quoted(folder_->file("silence.wav")) + " trim 0 3"));
    ASSERT_TRUE(runQuietly("sox -n -r 16000 -c 1 -b 16 " + quoted(folder_->file("empty.wav")) + " trim 0 0"));
  }
  // The meeting as it might have been recorded: quieter, louder and clipped, under pink
  // noise 10 dB below its speech, with a mains hum or a DC offset; and the noise and the
  // hum alone. Without dither, so that a level is the same signal only quieter.
  static void makeRecordingConditions() {
    const std::string meeting = quoted(folder_->file("meeting.wav"));
    auto sox = [](const std::string& args) { ASSERT_TRUE(runQuietly("sox -R -D " + args)) << args; };
    for (const char* db : {"-20", "-34", "-46", "12"}) sox(meeting + " " + quoted(folder_->file(std::string("gain") + db + ".wav")) + " gain " + db);
    sox(meeting + " " + quoted(folder_->file("offset.wav")) + " dcshift 0.2");
    // 14 s, like the meeting: pink noise at 10 dB below the speech's RMS level
    // (-23 dBFS; sox's pink noise is at -13.7 dBFS), and a 50 Hz hum peaking at -26 dBFS.
    sox("-n -r 16000 -c 1 -b 16 " + quoted(folder_->file("noise.wav")) + " synth 14 pinknoise gain -19.5");
    sox("-n -r 16000 -c 1 -b 16 " + quoted(folder_->file("hum.wav")) + " synth 14 sine 50 gain -26");
    for (const char* added : {"noise", "hum"}) {
      sox("-m -v 1 " + meeting + " -v 1 " + quoted(folder_->file(std::string(added) + ".wav")) + " " +
          quoted(folder_->file(std::string("meeting-") + added + ".wav")));
    }
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static ScratchFolder* folder_;
};
ScratchFolder* RecordedSpeech::folder_ = nullptr;

TEST_F(RecordedSpeech, RecognizesTheWordsOfASentenceInAnyFormat) {
  for (const std::string& path : {kShortSentence, folder_->file("sentence.mp3")}) {
    const Transcription t = transcribe(path, 0);
    ASSERT_EQ(t.results.size(), 1u) << path << ": " << t.text();
    expectWellFormed(t.results[0]);
    for (const char* word : {"he", "was", "not", "young", "man"}) {
      EXPECT_NE((" " + t.words() + " ").find(std::string(" ") + word + " "), std::string::npos) << t.text();
    }
    EXPECT_GT(secondsOf(t.results[0].range.start), 0.0);
    EXPECT_LT(endOf(t.results[0].range), 3.0);
  }
}

TEST_F(RecordedSpeech, GivesTheLastSampleTimeOnTheFilesOwnClock) {
  const Transcription t = transcribe(folder_->file("sentence.mp3"), 1);
  ASSERT_TRUE(t.lastSampleTime);
  EXPECT_EQ(t.lastSampleTime->timescale, 44100);
  EXPECT_NEAR(secondsOf(*t.lastSampleTime), 2.99, 0.06);
  const Transcription wav = transcribe(kShortSentence, 1);
  EXPECT_EQ(wav.lastSampleTime, (CMTime{47840, 16000, kCMTimeFlags_Valid, 0}));
}

TEST_F(RecordedSpeech, UtterancesOfAMeetingComeInTimeWithTheSameWordsAtEveryPoolSize) {
  const Transcription one = transcribe(folder_->file("meeting.wav"), 1);
  const Transcription three = transcribe(folder_->file("meeting.wav"), 3);
  ASSERT_EQ(one.results.size(), 5u) << one.text();
  for (const auto& result : one.results) expectWellFormed(result);
  for (std::size_t i = 1; i < one.results.size(); ++i) {
    EXPECT_LE(endOf(one.results[i - 1].range), secondsOf(one.results[i].range.start)) << "utterances do not overlap";
  }
  for (const char* phrase : {"young man", "seven of clubs", "might even have been made", "10 of clubs", "queen of clubs"}) {
    EXPECT_NE(one.words().find(phrase), std::string::npos) << one.text();
  }
  ASSERT_EQ(three.results.size(), one.results.size());
  for (std::size_t i = 0; i < one.results.size(); ++i) {
    EXPECT_EQ(three.results[i].text, one.results[i].text);
    EXPECT_EQ(three.results[i].range, one.results[i].range);
  }
}

// Results are published while the file is fed, in the file's order. Each waits for every
// earlier chunk (the longest waiting is decoded first) and for the first word after it (a
// sentence may go on), so on a file of a few chunks the first may come only at the end;
// on a longer one, one worker and twenty chunks, it comes long before.
TEST_F(RecordedSpeech, ResultsArePublishedWhileALongerFileIsFed) {
  const Transcription t = transcribe(folder_->file("meeting-four-times.wav"), 1);
  ASSERT_EQ(t.results.size(), 20u) << t.text();
  EXPECT_TRUE(t.firstResultBeforeFeedEnded);
}

// A recording condition of the meeting, and the words that matter there, as the engine
// reads them.
struct Condition {
  const char* file;
  std::vector<const char*> phrases;
  std::size_t phrasesFound;  // how many of them must be found
};
void PrintTo(const Condition& condition, std::ostream* out) { *out << condition.file; }

const std::vector<const char*> kMeetingPhrases = {"young man", "seven of clubs", "might even have been", "10 of clubs",
                                                  "queen of clubs"};

class RecordingConditions : public RecordedSpeech, public ::testing::WithParamInterface<Condition> {};

TEST_P(RecordingConditions, FindTheWordsThatMatter) {
  const Transcription t = transcribe(folder_->file(GetParam().file), 1);
  EXPECT_GE(t.results.size(), 4u) << t.text();
  for (const auto& result : t.results) expectWellFormed(result);
  std::size_t found = 0;
  for (const char* phrase : GetParam().phrases) found += t.words().find(phrase) != std::string::npos;
  EXPECT_GE(found, GetParam().phrasesFound) << t.text();
}

INSTANTIATE_TEST_SUITE_P(
    Meeting, RecordingConditions,
    ::testing::Values(Condition{"gain-20.wav", kMeetingPhrases, 5}, Condition{"gain-34.wav", kMeetingPhrases, 5},
                      Condition{"gain-46.wav", kMeetingPhrases, 5}, Condition{"gain12.wav", kMeetingPhrases, 5},
                      Condition{"meeting-hum.wav", kMeetingPhrases, 5}, Condition{"offset.wav", kMeetingPhrases, 5},
                      // Noise this loud costs the engine itself the reading's words, and a
                      // word of the card calls ("queen of quotes"): most of them stay.
                      Condition{"meeting-noise.wav", {"seven of clubs", "10 of clubs", "queen of clubs"}, 2}),
    [](const ::testing::TestParamInfo<Condition>& info) {
      std::string name;
      for (const char* c = info.param.file; *c && *c != '.'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST_F(RecordedSpeech, NoiseAndHumAloneGiveNoResult) {
  for (const char* file : {"noise.wav", "hum.wav"}) {
    const Transcription t = transcribe(folder_->file(file), 0);
    EXPECT_TRUE(t.results.empty()) << file << ": " << t.text();
  }
}

TEST_F(RecordedSpeech, SilenceAndEmptyFilesGiveNoResult) {
  const Transcription silence = transcribe(folder_->file("silence.wav"), 0);
  EXPECT_EQ(silence.lastSampleTime, (CMTime{48000, 16000, kCMTimeFlags_Valid, 0}));
  EXPECT_TRUE(silence.results.empty());
  const Transcription empty = transcribe(folder_->file("empty.wav"), 0);
  EXPECT_EQ(empty.lastSampleTime, std::nullopt);
  EXPECT_TRUE(empty.results.empty());
}

TEST_F(RecordedSpeech, CancellingEndsTheStreamWithoutWaitingForTheDecoders) {
  auto service = makePocketSphinxService(ModelCatalog::onThisSystem(), 1);
  auto transcriber = service->makeTranscriber(Locale{"en-US"}, {}, {}, {ResultAttributeOption::audioTimeRange});
  auto file = service->openAudioFile(folder_->file("meeting.wav"));
  auto analyzer = service->makeAnalyzer({transcriber});
  std::stop_source never;
  auto collected = std::async(std::launch::async, [&] {
    std::size_t count = 0;
    while (transcriber->nextResult(never.get_token())) ++count;
    return count;
  });
  ASSERT_TRUE(analyzer->analyzeSequence(*file));
  analyzer->cancelAndFinishNow();
  EXPECT_EQ(collected.wait_for(std::chrono::milliseconds(500)), std::future_status::ready);
  EXPECT_LT(collected.get(), 5u) << "the utterances still queued are dropped";
}

TEST_F(RecordedSpeech, AWaiterIsReleasedWhenItsTaskIsCancelled) {
  auto service = makePocketSphinxService(ModelCatalog::onThisSystem(), 1);
  auto transcriber = service->makeTranscriber(Locale{"en-US"}, {}, {}, {ResultAttributeOption::audioTimeRange});
  std::stop_source cancel;
  auto waiting = std::async(std::launch::async, [&] { return transcriber->nextResult(cancel.get_token()); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  cancel.request_stop();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(waiting.get());
}

TEST_F(RecordedSpeech, AnAnalyzerForALocaleWithoutModelFailsToFeed) {
  auto service = makePocketSphinxService(ModelCatalog::fromFolders(folder_->file("nothing"), folder_->file("none")), 1);
  auto transcriber = service->makeTranscriber(Locale{"en-US"}, {}, {}, {ResultAttributeOption::audioTimeRange});
  auto file = service->openAudioFile(kShortSentence);
  auto analyzer = service->makeAnalyzer({transcriber});
  try {
    analyzer->analyzeSequence(*file);
    FAIL();
  } catch (const SpeechServiceError& error) {
    EXPECT_NE(std::string(error.what()).find("pocketsphinx-en-us"), std::string::npos) << error.what();
  }
}

TEST(AvailableCores, CountsTheCoresThisProcessMayUse) {
  cpu_set_t one;
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  const std::size_t all = availableCores();
  EXPECT_EQ(all, static_cast<std::size_t>(CPU_COUNT(&saved)));
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(availableCores(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
}  // namespace velloran::testing
