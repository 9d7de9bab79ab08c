// The decoder pool and its helper: chunks decoded in the helper's workers keep their place
// on the file's time line, and an engine fault (a model that does not load, or crashes
// the engine while loading) becomes a description naming the model folder and the
// package to reinstall, both for `install` and for `transcribe`, while Velloran writes
// its one error document and nothing else.
#include "transcription/engines/decoder_pool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "tests/transcription/engines/test_audio.h"
#include "tests/transcription/velloran_runner.h"
#include "transcription/engines/audio_reader.h"
#include "transcription/engines/pocketsphinx_service.h"
#include "transcription/speech_service.h"

namespace velloran::testing {
namespace {

using namespace velloran::engines;
namespace fs = std::filesystem;

AudioChunk chunkOf(const std::string& path, std::int64_t firstSample) {
  AudioReader reader(path);
  AudioChunk chunk{firstSample, {}};
  while (reader.read(chunk.samples)) {
  }
  return chunk;
}

LanguageModel english() { return *ModelCatalog::onThisSystem().find("en-US"); }

TEST(DecoderPool, DecodesEachChunkInItsPlaceOnTheTimeLine) {
  std::mutex mutex;
  std::vector<SpeechTranscriberResult> results;
  DecoderPool pool(
      english(), installedDecoderProgram(), 2,
      [&](SpeechTranscriberResult&& r) {
        std::lock_guard lock(mutex);
        results.push_back(std::move(r));
      },
      [](std::exception_ptr) { FAIL() << "no failure expected"; });
  pool.submit(chunkOf(kCards, 0));
  pool.submit(chunkOf(kCards, 16000 * 60));  // the same words, a minute later
  pool.finish();
  EXPECT_EQ(pool.workerCount(), 2u);
  ASSERT_EQ(results.size(), 2u);
  if (results[0].range.start.value > results[1].range.start.value) std::swap(results[0], results[1]);
  EXPECT_EQ(results[0].text.characters, results[1].text.characters);
  EXPECT_EQ(results[1].range.start.value - results[0].range.start.value, 60000) << "times in ms, offset by the chunk";
  EXPECT_EQ(results[0].text.characters, "seven of clubs");
}

TEST(DecoderPool, AHelperThatCannotBeStartedFailsThePool) {
  std::mutex mutex;
  std::exception_ptr failure;
  DecoderPool pool(
      english(), "/nonexistent/velloran-decoder", 2, [](SpeechTranscriberResult&&) { FAIL() << "no result expected"; },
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
                      Damage{"sendump_cut", "en-us/sendump", "truncate -s 3000 {f}", ""},
                      // Cut near its end: the engine would load it and decode nonsense.
                      Damage{"sendump_cut_short_of_its_end", "en-us/sendump", "truncate -s 1900000 {f}", ""},
                      Damage{"mixture_weights_garbage", "en-us/sendump", "", "en-us/mixture_weights"},
                      Damage{"means_cut", "en-us/means", "truncate -s 1000 {f}", ""},
                      Damage{"language_model_cut", "en-us.lm.bin", "truncate -s 5000000 {f}", ""},
                      Damage{"language_model_garbage", "en-us.lm.bin",
                             "dd if=/dev/urandom of={f} bs=1 count=4000 conv=notrunc status=none", ""}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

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
  EXPECT_NE(run.standardOutput.find("\"text\":\"seven of clubs\""), std::string::npos) << run.standardOutput;
}

}  // namespace
}  // namespace velloran::testing
