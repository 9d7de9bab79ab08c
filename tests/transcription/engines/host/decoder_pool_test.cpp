// The decoder pool and its helper: chunks decoded in the helper's workers keep their place
// on the file's time line, and an engine fault (a model that does not load, or crashes
// the engine while loading) becomes a description naming the model folder and the
// package to reinstall, both for `install` and for `transcribe`, while Velloran writes
// its one error document and nothing else.
#include "transcription/engines/host/decoder_pool.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>

#include "tests/support/child_process.h"
#include "tests/support/processes.h"
#include "tests/transcription/engines/test_audio.h"
#include "tests/transcription/velloran_runner.h"
#include "transcription/engines/host/audio/audio_reader.h"
#include "transcription/engines/host/pocketsphinx_service.h"
#include "transcription/engines/protocol/decoder_protocol.h"
#include "transcription/speech_service.h"

namespace velloran::testing {
namespace {

using namespace velloran::engines;
namespace fs = std::filesystem;

AudioChunk chunkOf(const std::string& path, std::int64_t firstSample, std::uint64_t sequence = 0) {
  AudioReader reader(path);
  AudioChunk chunk{firstSample, {}, sequence, {}};
  while (reader.read(chunk.samples)) {
  }
  return chunk;
}

LanguageModel english() { return *ModelCatalog::onThisSystem().find("en-US"); }

TEST(DecoderPool, DecodesEachChunkInItsPlaceOnTheTimeLine) {
  std::mutex mutex;
  std::vector<SpeechTranscriberResult> results;
  std::vector<std::uint64_t> sequences;
  DecoderPool pool(
      english(), installedDecoderProgram(), 2,
      [&](std::uint64_t sequence, std::vector<EngineWord>&& words) {
        std::lock_guard lock(mutex);
        sequences.push_back(sequence);
        if (auto r = utteranceResult(words)) results.push_back(std::move(*r));
      },
      [](std::exception_ptr) { FAIL() << "no failure expected"; });
  pool.submit(chunkOf(kCards, 0, 7));
  pool.submit(chunkOf(kCards, 16000 * 60, 8));  // the same words, a minute later
  pool.finish();
  EXPECT_EQ(pool.workerCount(), 2u);
  std::sort(sequences.begin(), sequences.end());
  EXPECT_EQ(sequences, (std::vector<std::uint64_t>{7, 8})) << "each chunk answered under its number";
  ASSERT_EQ(results.size(), 2u);
  if (results[0].range.start.value > results[1].range.start.value) std::swap(results[0], results[1]);
  EXPECT_EQ(results[0].text.characters, results[1].text.characters);
  EXPECT_EQ(results[1].range.start.value - results[0].range.start.value, 60000) << "times in ms, offset by the chunk";
  EXPECT_EQ(results[0].text.characters, "seven of clubs");
}

// The helper's language-model odds (engine_word.h) as the engine's model has them: a
// sentence ends likelier after "clubs" and "man" than after "of"; it opens likelier with
// "he" than with "of"; "of" goes on from "seven" likelier than it opens a sentence; markers
// carry none. And they depend on the chunk alone: the same chunk decoded by one worker after
// another chunk, or first by another worker, has the same odds, so that the document is the
// same at every number of workers.
TEST(DecoderPool, EachWordCarriesTheModelsOddsOfASentenceBoundaryFromItsChunkAlone) {
  std::mutex mutex;
  std::map<std::uint64_t, std::vector<EngineWord>> chunks;
  for (std::size_t workers : {1, 2}) {
    DecoderPool pool(
        english(), installedDecoderProgram(), workers,
        [&](std::uint64_t sequence, std::vector<EngineWord>&& words) {
          std::lock_guard lock(mutex);
          chunks[sequence + 10 * workers] = std::move(words);
        },
        [](std::exception_ptr) { FAIL() << "no failure expected"; });
    pool.submit(chunkOf(kShortSentence, 0, 0));
    pool.submit(chunkOf(kCards, 16000 * 10, 1));
    pool.finish();
  }
  auto odds = [&](std::uint64_t chunk, const std::string& word) {
    for (const EngineWord& w : chunks[chunk]) {
      if (spokenWord(w.text) == word) return w.odds;
    }
    ADD_FAILURE() << word << " not heard in chunk " << chunk;
    return SentenceOdds{};
  };
  for (const auto& [chunk, words] : chunks) {
    for (const EngineWord& w : words) {
      if (spokenWord(w.text).empty()) {
        EXPECT_EQ(w.odds, SentenceOdds{}) << w.text << " is a marker";
      }
    }
  }
  const SentenceOdds seven = odds(11, "seven"), of = odds(11, "of"), clubs = odds(11, "clubs");
  EXPECT_GT(clubs.endAfter, of.endAfter + 1000) << "ten times likelier";
  EXPECT_GT(odds(10, "man").endAfter, of.endAfter + 1000);
  EXPECT_GT(odds(10, "he").startHere, of.startHere + 500);
  EXPECT_GT(of.goOn, of.startHere);
  EXPECT_LT(seven.endAfter, 0);
  EXPECT_LT(seven.goOn, 0);
  for (const std::uint64_t chunk : {0, 1}) {
    ASSERT_EQ(chunks[10 + chunk].size(), chunks[20 + chunk].size());
    for (std::size_t i = 0; i < chunks[10 + chunk].size(); ++i) {
      EXPECT_EQ(chunks[10 + chunk][i].odds, chunks[20 + chunk][i].odds) << chunks[10 + chunk][i].text;
    }
  }
}

// A pause the splitter did not cut at (under music, say) stays inside one chunk: the words
// after it are where they are spoken, not earlier by the pause's length, whether the pause
// is digital silence or quiet noise.
TEST(DecoderPool, WordsAfterAPauseInsideAChunkKeepTheirTimes) {
  ScratchFolder folder;
  ASSERT_TRUE(runQuietly("sox -n -r 16000 -c 1 -b 16 " + quoted(folder.file("zeros.wav")) + " trim 0 1.8"));
  ASSERT_TRUE(runQuietly("sox -R -n -r 16000 -c 1 -b 16 " + quoted(folder.file("quiet.wav")) +
                         " synth 1.8 pinknoise gain -60"));
  const AudioChunk alone = chunkOf(kCards, 0);
  for (const char* pause : {"zeros.wav", "quiet.wav"}) {
    const std::string joined = folder.file(std::string("joined-") + pause);
    ASSERT_TRUE(runQuietly("sox " + quoted(kCards) + " " + quoted(folder.file(pause)) + " " + quoted(kCards) + " " +
                           quoted(joined)));
    std::vector<EngineWord> words;
    {
      DecoderPool pool(
          english(), installedDecoderProgram(), 1,
          [&](std::uint64_t, std::vector<EngineWord>&& heard) { words = std::move(heard); },
          [](std::exception_ptr) { FAIL() << "no failure expected"; });
      pool.submit(chunkOf(joined, 0));
      pool.finish();
    }
    std::string heard;
    for (const EngineWord& word : words) heard += word.text + " ";
    std::vector<std::int64_t> sevens;
    std::vector<std::int64_t> clubs;
    for (const EngineWord& word : words) {
      if (spokenWord(word.text) == "seven") sevens.push_back(word.startMs);
      if (spokenWord(word.text) == "clubs") clubs.push_back(word.startMs);
    }
    ASSERT_EQ(sevens.size(), 2u) << pause << ": " << heard;
    ASSERT_EQ(clubs.size(), 2u) << pause << ": " << heard;
    // The second recording starts after the first and the pause: its words are that much later.
    const double shift = static_cast<double>(alone.samples.size()) * 1000.0 / 16000.0 + 1800.0;
    EXPECT_NEAR(static_cast<double>(sevens[1] - sevens[0]), shift, 100.0) << pause << ": " << heard;
    EXPECT_NEAR(static_cast<double>(clubs[1] - clubs[0]), shift, 100.0) << pause << ": " << heard;
  }
}

// The audio before a chunk gives the engine its start state and is not itself decoded: the
// chunk's words are its own, on its own time, and the same whichever worker decodes it and
// whatever that worker decoded before.
TEST(DecoderPool, TheAudioBeforeAChunkStartsItAndIsNotDecoded) {
  const AudioChunk first = chunkOf(kShortSentence, 0);
  const AudioChunk second = chunkOf(kSecondSentence, 0);
  AudioChunk cards = chunkOf(kCards, 16000 * 60);
  cards.before = first.samples;
  cards.before.insert(cards.before.end(), second.samples.begin(), second.samples.end());
  const std::int64_t cardsEndMs = 60000 + static_cast<std::int64_t>(cards.samples.size()) * 1000 / 16000;

  std::mutex mutex;
  std::map<std::uint64_t, std::vector<EngineWord>> heard;
  {
    DecoderPool pool(
        english(), installedDecoderProgram(), 2,
        [&](std::uint64_t sequence, std::vector<EngineWord>&& words) {
          std::lock_guard lock(mutex);
          heard[sequence] = std::move(words);
        },
        [](std::exception_ptr) { FAIL() << "no failure expected"; });
    // The chunk with the audio before it, four times, among other chunks: each worker gets
    // it at least once, after different chunks.
    std::uint64_t sequence = 0;
    for (int round = 0; round < 4; ++round) {
      AudioChunk again = cards;
      again.sequence = sequence++;
      pool.submit(std::move(again));
      AudioChunk other = round % 2 ? first : second;
      other.sequence = sequence++;
      pool.submit(std::move(other));
    }
    pool.finish();
  }
  ASSERT_EQ(heard.size(), 8u);
  const std::vector<EngineWord>& words = heard[0];
  std::string text;
  for (const EngineWord& word : words) text += spokenWord(word.text) + " ";
  EXPECT_NE(text.find("seven of clubs"), std::string::npos) << text;
  for (const char* before : {"disposed", "young", "amiable", "himself"}) {
    EXPECT_EQ(text.find(before), std::string::npos) << "a word of the audio before: " << text;
  }
  for (const EngineWord& word : words) {
    EXPECT_GE(word.startMs, 60000) << word.text << " before the chunk";
    EXPECT_LE(word.endMs, cardsEndMs + kWordEndSlackMs) << word.text << " after the chunk";
  }
  for (std::uint64_t sequence : {2u, 4u, 6u}) {
    ASSERT_EQ(heard[sequence].size(), words.size()) << "decoding " << sequence;
    for (std::size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(heard[sequence][i].text, words[i].text) << "decoding " << sequence;
      EXPECT_EQ(heard[sequence][i].startMs, words[i].startMs) << "decoding " << sequence;
      EXPECT_EQ(heard[sequence][i].endMs, words[i].endMs) << "decoding " << sequence;
    }
  }
}

TEST(DecoderPool, AHelperThatCannotBeStartedFailsThePool) {
  std::mutex mutex;
  std::exception_ptr failure;
  DecoderPool pool(
      english(), "/nonexistent/velloran-decoder", 2, [](std::uint64_t, std::vector<EngineWord>&&) { FAIL() << "no result expected"; },
      [&](std::exception_ptr error) {
        std::lock_guard lock(mutex);
        failure = error;
      });
  pool.finish();
  ASSERT_TRUE(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const SpeechServiceError& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/velloran-decoder"), std::string::npos) << error.what();
  }
  EXPECT_THROW(pool.submit(chunkOf(kCards, 0)), SpeechServiceError);
}

// A pool over the stand-in helper, its mode given as the dictionary; what it failed with.
struct StandInRun {
  std::vector<SpeechTranscriberResult> results;
  std::string failure;
};

LanguageModel standInModel(const std::string& mode) {
  return {"en-US", "/stand-in/acoustic-model", "/stand-in/language-model", mode, "the stand-in's package"};
}

StandInRun runStandIn(const std::string& mode, std::size_t chunks, std::chrono::milliseconds stallBound = kStallBound) {
  std::mutex mutex;
  StandInRun run;
  {
    DecoderPool pool(
        standInModel(mode), VELLORAN_STAND_IN_DECODER, 2,
        [&](std::uint64_t, std::vector<EngineWord>&& words) {
          std::lock_guard lock(mutex);
          if (auto r = utteranceResult(words)) run.results.push_back(std::move(*r));
        },
        [&](std::exception_ptr error) {
          std::lock_guard lock(mutex);
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            run.failure = e.what();
          }
        },
        stallBound);
    try {
      for (std::size_t i = 0; i < chunks; ++i) pool.submit(chunkOf(kCards, 16000 * 10 * static_cast<std::int64_t>(i)));
    } catch (const SpeechServiceError&) {
      // the same failure, also given to the sink
    }
    pool.finish();
  }
  return run;
}

struct Misbehaviour {
  const char* mode;
  const char* description;  // part of the failure's description
};
void PrintTo(const Misbehaviour& m, std::ostream* out) { *out << m.mode; }

class AMisbehavingHelper : public ::testing::TestWithParam<Misbehaviour> {};

TEST_P(AMisbehavingHelper, FailsThePoolWithADescriptionAndLeavesNoProcess) {
  const Misbehaviour& m = GetParam();
  const StandInRun run = runStandIn(m.mode, 3);
  EXPECT_TRUE(run.results.empty()) << "nothing it answered is taken";
  EXPECT_NE(run.failure.find(m.description), std::string::npos) << run.failure;
  EXPECT_NE(run.failure.find("in /stand-in "), std::string::npos) << run.failure;
  EXPECT_NE(run.failure.find("reinstall the stand-in's package"), std::string::npos) << run.failure;
  EXPECT_TRUE(support::childrenOf(::getpid()).empty()) << "the helper is reaped";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AMisbehavingHelper,
    ::testing::Values(Misbehaviour{"exit-while-loading", "could not be loaded (the speech engine failed loading it: it exited with status 1)"},
                      Misbehaviour{"crash-while-loading", "could not be loaded (the speech engine failed loading it: it was ended by signal 11"},
                      Misbehaviour{"crash-on-chunk", "stopped while decoding with the speech model for en-US in /stand-in (a worker ended: it was ended by signal 11"},
                      Misbehaviour{"exit-on-chunk", "(a worker ended without answering)"},
                      Misbehaviour{"nonsense", "(a worker answered something that is not a decoding)"},
                      Misbehaviour{"oversized", "(a worker answered something that is not a decoding)"}),
    [](const ::testing::TestParamInfo<Misbehaviour>& info) {
      std::string name = info.param.mode;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// A helper that stops (SIGSTOP) where Velloran waits on it, or cannot start its workers,
// fails the pool with what happened, not with a damaged model; nothing is left running.
class AStoppedOrStarvedHelper : public ::testing::TestWithParam<Misbehaviour> {};

TEST_P(AStoppedOrStarvedHelper, FailsThePoolNamingTheCause) {
  const Misbehaviour& m = GetParam();
  const StandInRun run = runStandIn(m.mode, 3, std::chrono::milliseconds(1000));
  EXPECT_NE(run.failure.find(m.description), std::string::npos) << run.failure;
  EXPECT_EQ(run.failure.find("reinstall"), std::string::npos) << run.failure;
  EXPECT_TRUE(support::childrenOf(::getpid()).empty()) << "the helper is reaped";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AStoppedOrStarvedHelper,
    ::testing::Values(Misbehaviour{"stop-while-loading", "stopped making progress: its loader, loading the model, used no processor time for 1 s"},
                      Misbehaviour{"stop-on-chunk", "stopped making progress: a worker, decoding, used no processor time for 1 s"},
                      Misbehaviour{"no-workers", "workers could not be started: the limit on processes and threads is reached"}),
    [](const ::testing::TestParamInfo<Misbehaviour>& info) {
      std::string name = info.param.mode;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(DecoderPool, AnswersOfAWellBehavedHelperArePlacedOnTheTimeLine) {
  const StandInRun run = runStandIn("words", 3);
  EXPECT_EQ(run.failure, "");
  ASSERT_EQ(run.results.size(), 3u);
  std::vector<std::int64_t> starts;
  for (const auto& result : run.results) starts.push_back(result.range.start.value);
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 10000, 20000}));
}

// Cancelled, the pool kills its helper at once, workers in the middle of a chunk
// included; and a helper whose Velloran dies goes with it.
TEST(DecoderPool, LeavesNoProcessBehindWhenCancelledOrWhenVelloranDies) {
  {
    std::vector<pid_t> helpers;
    const auto started = std::chrono::steady_clock::now();
    {
      DecoderPool pool(standInModel("slow"), VELLORAN_STAND_IN_DECODER, 2, [](std::uint64_t, std::vector<EngineWord>&&) {},
                       [](std::exception_ptr) {});
      pool.submit(chunkOf(kCards, 0));
      pool.submit(chunkOf(kCards, 16000));
      const pid_t loader = support::waitForChild(::getpid(), VELLORAN_STAND_IN_DECODER, std::chrono::seconds(10));
      ASSERT_GT(loader, 0);
      helpers.push_back(loader);
      for (int i = 0; i < 100 && support::childrenOf(loader).size() < 2; ++i) ::usleep(20000);
      for (pid_t worker : support::childrenOf(loader)) helpers.push_back(worker);
      ASSERT_EQ(helpers.size(), 3u);
      pool.cancel();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "no minute-long chunk awaited";
    for (pid_t pid : helpers) EXPECT_TRUE(support::waitForEnd(pid, std::chrono::seconds(5))) << pid;
  }

  const pid_t velloran = ::fork();
  ASSERT_GE(velloran, 0);
  if (velloran == 0) {
    DecoderPool pool(standInModel("slow"), VELLORAN_STAND_IN_DECODER, 2, [](std::uint64_t, std::vector<EngineWord>&&) {},
                     [](std::exception_ptr) {});
    pool.submit(chunkOf(kCards, 0));
    ::pause();
    ::_exit(0);
  }
  const pid_t loader = support::waitForChild(velloran, VELLORAN_STAND_IN_DECODER, std::chrono::seconds(10));
  ASSERT_GT(loader, 0);
  for (int i = 0; i < 100 && support::childrenOf(loader).size() < 2; ++i) ::usleep(20000);
  std::vector<pid_t> helpers = support::childrenOf(loader);
  EXPECT_EQ(helpers.size(), 2u);
  helpers.push_back(loader);
  ::kill(velloran, SIGKILL);
  int status = 0;
  ::waitpid(velloran, &status, 0);
  for (pid_t pid : helpers) EXPECT_TRUE(support::waitForEnd(pid, std::chrono::seconds(5))) << pid;
}

// A copy of Debian's English model in a folder of the test's own, the files it does not
// damage linked to the originals; the catalog over it serves en-US from there.
class DamagedModel {
 public:
  DamagedModel() {
    const fs::path original = kDebianEnglishModelFolder;
    fs::create_directories(root() / "en-us");
    for (const auto& entry : fs::directory_iterator(original / "en-us")) {
      fs::create_symlink(entry.path(), root() / "en-us" / entry.path().filename());
    }
    for (const char* file : {"en-us.lm.bin", "cmudict-en-us.dict"}) fs::create_symlink(original / file, root() / file);
  }
  fs::path root() const { return fs::path(folder_.path()) / "model"; }
  // Replaces the link `name` (relative to the root) with a copy that `damage` (a shell
  // command run on the copy, as {f}) damages.
  void damage(const std::string& name, const std::string& command) {
    const fs::path link = root() / name;
    const fs::path target = fs::read_symlink(link);
    fs::remove(link);
    fs::copy_file(target, link);
    std::string expanded = command;
    for (std::size_t at = expanded.find("{f}"); at != std::string::npos; at = expanded.find("{f}")) {
      expanded.replace(at, 3, quoted(link.string()));
    }
    ASSERT_TRUE(runQuietly(expanded)) << expanded;
  }
  void remove(const std::string& name) { fs::remove(root() / name); }
  ModelCatalog catalog() const { return ModelCatalog::fromFolders(root().string(), folder_.file("none")); }

 private:
  ScratchFolder folder_;
};

struct Damage {
  const char* name;
  const char* file;     // relative to the model folder
  const char* command;  // run on the copy, as {f}; "" to remove the file
  const char* extra;    // a second file given mixture weights that do not fit, or ""
};
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DamagedModels : public ::testing::TestWithParam<Damage> {
 protected:
  void SetUp() override {
    const Damage& damage = GetParam();
    if (*damage.command) {
      model_.damage(damage.file, damage.command);
    } else {
      model_.remove(damage.file);
    }
    if (*damage.extra) {
      const fs::path weights = model_.root() / damage.extra;
      ASSERT_TRUE(runQuietly("head -c 200000 /dev/urandom > " + quoted(weights.string())));
    }
  }
  void expectTheFault(std::string description) const {
    for (std::size_t at = description.find("\\/"); at != std::string::npos; at = description.find("\\/", at)) {
      description.erase(at, 1);  // JSON's escaped solidus
    }
    EXPECT_NE(description.find("en-US"), std::string::npos) << description;
    EXPECT_NE(description.find("in " + model_.root().string() + " "), std::string::npos) << description;
    EXPECT_NE(description.find("reinstall the Debian package pocketsphinx-en-us"), std::string::npos) << description;
  }
  DamagedModel model_;
};

TEST_P(DamagedModels, InstallFailsAfterATrialLoadWhileStatusStaysCheap) {
  auto service = makePocketSphinxService(model_.catalog(), 2);
  const RunOutcome status = runVelloran({"status"}, *service);
  EXPECT_EQ(status.exitStatus, 0);
  EXPECT_NE(status.standardOutput.find("\"installed\":true"), std::string::npos)
      << "status looks at the files alone: " << status.standardOutput;

  const RunOutcome install = runVelloran({"install"}, *service);
  EXPECT_EQ(install.exitStatus, 1);
  EXPECT_EQ(install.standardOutput, "");
  ASSERT_EQ(install.standardError.rfind("{\"error\":\"", 0), 0u) << install.standardError;
  EXPECT_EQ(install.standardError.find('\n'), install.standardError.size() - 1) << "one document";
  expectTheFault(install.standardError);
}

TEST_P(DamagedModels, TranscribeWritesTheErrorDocumentAlone) {
  auto service = makePocketSphinxService(model_.catalog(), 2);
  const RunOutcome run = runVelloran({"transcribe", "--input", kShortSentence}, *service);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardOutput, "");
  ASSERT_EQ(run.standardError.rfind("{\"error\":\"", 0), 0u) << run.standardError;
  EXPECT_EQ(run.standardError.find('\n'), run.standardError.size() - 1) << "one document";
  expectTheFault(run.standardError);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedModels,
    ::testing::Values(Damage{"mdef_cut", "en-us/mdef", "truncate -s 3000 {f}", ""},
                      Damage{"mdef_cut_short_of_its_end", "en-us/mdef", "truncate -s 2900000 {f}", ""},
                      Damage{"sendump_cut", "en-us/sendump", "truncate -s 3000 {f}", ""},
                      // Cut near its end: the engine would load it and decode nonsense.
                      Damage{"sendump_cut_short_of_its_end", "en-us/sendump", "truncate -s 1900000 {f}", ""},
                      Damage{"mixture_weights_garbage", "en-us/sendump", "", "en-us/mixture_weights"},
                      Damage{"means_cut", "en-us/means", "truncate -s 1000 {f}", ""},
                      Damage{"language_model_cut", "en-us.lm.bin", "truncate -s 5000000 {f}", ""},
                      Damage{"language_model_garbage", "en-us.lm.bin",
                             "dd if=/dev/urandom of={f} bs=1 count=4000 conv=notrunc status=none", ""}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// The shipped program with a damaged system model, laid over Debian's folder in a mount
// namespace of its own (root only: the system's files are never touched): exactly one
// document, the error document on standard error, whatever the engine does.
TEST(DamagedSystemModel, VelloranWritesTheErrorDocumentAndNothingElse) {
  ScratchFolder folder;
  if (!runQuietly("unshare -m sh -c " + quoted("mount --bind " + quoted(folder.path()) + " " + quoted(folder.path()))))
    GTEST_SKIP() << "no mount namespace with a bind mount may be made here";
  const std::string copy = folder.file("en-us");
  ASSERT_TRUE(runQuietly("cp -r " + quoted(kDebianEnglishModelFolder) + " " + quoted(copy) + " && truncate -s 3000 " +
                         quoted(copy + "/en-us/mdef")));
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"transcribe", "--input", kShortSentence}, std::vector<std::string>{"install"}}) {
    std::string line = "mount --bind " + quoted(copy) + " " + quoted(kDebianEnglishModelFolder) + " && exec " +
                       quoted(VELLORAN_PROGRAM);
    for (const std::string& argument : command) line += " " + quoted(argument);
    const support::RunResult run = support::runProgram("/usr/bin/unshare", {"-m", "sh", "-c", line});
    EXPECT_TRUE(run.exited && run.status == 1) << command[0] << ": " << support::describe(run);
    EXPECT_EQ(run.out, "") << command[0];
    EXPECT_EQ(run.err.rfind("{\"error\":\"The speech model for en-US in \\/usr\\/share\\/pocketsphinx\\/model\\/en-us could not be loaded (", 0), 0u)
        << command[0] << ": " << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << command[0] << ": one line: " << run.err;
  }
}

// Lines the engine cannot use in a dictionary are skipped, as it always does: the model
// still loads, and `install` and `transcribe` succeed with the words it kept.
TEST(DamagedDictionary, GarbageLinesAreSkippedAndTheModelStillServes) {
  DamagedModel model;
  model.damage("cmudict-en-us.dict",
               "printf 'zzqx ZZ QQ XX\\n\\001\\002\\377\\376 garbage\\nlonely\\n(((( ))))\\n' >> {f} && "
               "head -c 3000 /dev/urandom | tr -d '\\000' >> {f}");
  auto service = makePocketSphinxService(model.catalog(), 2);
  const RunOutcome install = runVelloran({"install"}, *service);
  EXPECT_EQ(install.standardError, "");
  EXPECT_EQ(install.exitStatus, 0) << install.standardError;
  const RunOutcome run = runVelloran({"transcribe", "--input", kCards}, *service);
  EXPECT_EQ(run.standardError, "");
  EXPECT_NE(run.standardOutput.find("\"text\":\"Seven of clubs.\""), std::string::npos) << run.standardOutput;
}

}  // namespace
}  // namespace velloran::testing
