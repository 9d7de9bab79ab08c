// The helper recognizer and the process it runs: how the helper is started (nothing of
// Quistra's environment, descriptors, signals or limits reaches it), how images and pages
// cross the pipes, and what a helper that crashes, hangs, computes or allocates for ever,
// or answers nonsense, costs: the empty answer of the step it was in, within its limits,
// and no process left behind. Stand-ins (stand_in_helper.cpp) misbehave on purpose; the
// shipped helper reads a real image.
#include "text_recognition/engines/host/helper_recognizer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tests/support/memory_file.h"
#include "tests/support/processes.h"
#include "tests/support/scratch_folder.h"
#include "text_recognition/engines/protocol/helper_protocol.h"
#include "text_recognition/engines/host/recognized_lines.h"

namespace quistra::testing {
namespace {

using namespace quistra::engines;
using Bytes = std::vector<std::uint8_t>;

constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

HelperProgram standIn(const char* mode) { return {QUISTRA_STAND_IN_HELPER, {mode}}; }
HelperProgram shippedHelper() { return {QUISTRA_HELPER_PATH, {}}; }

// Limits that a misbehaving stand-in reaches within seconds.
HelperRunLimits quickLimits() {
  HelperRunLimits limits;
  limits.addressSpaceBytes = kAddressSanitizer ? 0 : std::uint64_t{1} << 30;
  limits.decodingCpuSeconds = 2;
  limits.decodingDeadline = std::chrono::seconds(3);
  limits.readingBaseCpuSeconds = 1;
  limits.readingCpuSecondsPerMegapixel = 0;
  limits.wallPerCpuSecond = 2;
  limits.stallTimeout = std::chrono::seconds(1);
  return limits;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes fixture(const std::string& name) { return bytesOf(support::readFile(std::string(QUISTRA_ENGINE_FIXTURES) + "/" + name)); }

// What one recognizer run gave: whether the image decoded, the lines (when it did and
// they came), and what reached this process's standard error meanwhile.
struct Outcome {
  bool decoded = false;
  std::optional<std::vector<RecognizedLine>> lines;
  std::string err;
};

Outcome runOnce(HelperRecognizer& recognizer, const Bytes& image) {
  support::MemoryFile err;
  std::fflush(stderr);
  const int saved = ::dup(2);
  ::dup2(err.descriptor(), 2);
  Outcome run;
  {
    std::unique_ptr<DecodedImage> decoded = recognizer.decodeImage(image);
    run.decoded = decoded != nullptr;
    if (decoded) run.lines = recognizer.recognize(*decoded, RecognitionSettings{});
  }
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  run.err = err.contents();
  return run;
}

std::vector<std::string> wordsOf(const RecognizedLine& line) {
  std::vector<std::string> words;
  const std::string& text = line.candidates.at(0).string;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t space = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, space - at));
    at = space + 1;
  }
  return words;
}

// No helper is left running, or waiting to be reaped, after a run.
void expectNoHelperLeft(const std::string& what) {
  EXPECT_TRUE(support::childrenOf(::getpid()).empty()) << what << ": a helper outlived its run";
}

TEST(HelperRecognizer, StartsItsHelperWithNothingOfQuistrasOwn) {
  // This process ignores SIGPIPE, blocks SIGUSR1 and holds a descriptor that is not
  // close-on-exec: none of it may reach the helper.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  sigset_t usr1, mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &usr1, &mask);
  const int inherited = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(inherited, 0);

  HelperRecognizer recognizer(standIn("report"), quickLimits());
  const Outcome run = runOnce(recognizer, bytesOf("an image"));

  ::close(inherited);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(SIGPIPE, &previous, nullptr);

  ASSERT_TRUE(run.lines && run.lines->size() == 1);
  std::map<std::string, std::string> said;
  for (const std::string& word : wordsOf(run.lines->at(0))) {
    const std::size_t equals = word.find('=');
    said[word.substr(0, equals)] = word.substr(equals + 1);
  }
  EXPECT_EQ(said["env"], "0");
  EXPECT_EQ(said["fds"], "0,1,2,3,4");
  EXPECT_EQ(said["stdin"], "/dev/null");
  EXPECT_EQ(said["stdout"], "/dev/null");
  EXPECT_EQ(said["stderr"], "/dev/null");
  EXPECT_EQ(said["sigpipe"], "default");
  EXPECT_EQ(said["blocked"], "0");
  EXPECT_EQ(said["core"], "0");
  if (!kAddressSanitizer) {
    EXPECT_EQ(said["as"], std::to_string(std::uint64_t{1} << 30));
  }
  // Decoding's 2 s, and then reading's 1 s more; the hard limit covers the largest image.
  EXPECT_EQ(said["cpu"].substr(0, said["cpu"].find('/')), "3");
  EXPECT_EQ(run.err, "");
  expectNoHelperLeft("report");
}

TEST(HelperRecognizer, LimitsTheHostSetAlreadyAreKept) {
  if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  // A host that allows this process less address space than the helper's own limit.
  rlimit saved{};
  ::getrlimit(RLIMIT_AS, &saved);
  const rlim_t hosts = rlim_t{768} << 20;
  rlimit tighter = saved;
  tighter.rlim_cur = std::min(saved.rlim_max, hosts);
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &tighter), 0);
  HelperRecognizer recognizer(standIn("report"), quickLimits());
  const Outcome run = runOnce(recognizer, bytesOf("an image"));
  ::setrlimit(RLIMIT_AS, &saved);
  ASSERT_TRUE(run.lines && run.lines->size() == 1);
  const std::vector<std::string> words = wordsOf(run.lines->at(0));
  EXPECT_NE(std::find(words.begin(), words.end(), "as=" + std::to_string(tighter.rlim_cur)), words.end());
}

TEST(HelperRecognizer, HandsOverImagesWholeAndMakesLinesOfThePage) {
  std::mt19937 random(7);
  for (const std::size_t size : {std::size_t{1}, std::size_t{65543}, std::size_t{3} << 20, std::size_t{24} << 20}) {
    Bytes image(size);
    std::uint32_t sum = 0;
    for (std::uint8_t& b : image) sum += b = static_cast<std::uint8_t>(random());
    HelperRecognizer recognizer(standIn("echo"), quickLimits());
    const Outcome run = runOnce(recognizer, image);
    ASSERT_TRUE(run.decoded) << size;
    ASSERT_TRUE(run.lines && run.lines->size() == 1) << size;
    EXPECT_EQ(wordsOf(run.lines->at(0)), (std::vector<std::string>{std::to_string(sum), std::to_string(size)}));
    // The box query is answered here, from the page that came back.
    const RecognizedCandidate& candidate = run.lines->at(0).candidates.at(0);
    EXPECT_EQ(candidate.boundingBox({0, 1}), normalizedRect(PixelBox{0, 10, 50, 30}, 1000, 1000));
  }
  expectNoHelperLeft("echo");
}

TEST(HelperRecognizer, WhatTheHelperPrintsGoesNowhere) {
  HelperRecognizer recognizer(standIn("noisy"), quickLimits());
  const Outcome run = runOnce(recognizer, bytesOf("an image"));
  EXPECT_TRUE(run.lines.has_value());
  EXPECT_EQ(run.err, "");
}

struct Misbehaviour {
  const char* mode;
  bool decodes;  // the failure comes in the reading step
};

void PrintTo(const Misbehaviour& m, std::ostream* os) { *os << m.mode; }

class AMisbehavingHelper : public ::testing::TestWithParam<Misbehaviour> {};

TEST_P(AMisbehavingHelper, GivesTheEmptyAnswerOfItsStepAndLeavesNothingBehind) {
  const Misbehaviour& m = GetParam();
  if (kAddressSanitizer && std::string(m.mode) == "allocate-reading") {
    GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  }
  HelperRecognizer recognizer(standIn(m.mode), quickLimits());
  const Outcome run = runOnce(recognizer, bytesOf("an image"));
  EXPECT_EQ(run.decoded, m.decodes);
  EXPECT_FALSE(run.lines.has_value());
  EXPECT_EQ(run.err, "");
  expectNoHelperLeft(m.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AMisbehavingHelper,
    ::testing::Values(Misbehaviour{"crash-decoding", false}, Misbehaviour{"hang-decoding", false},
                      Misbehaviour{"exit-decoding", false}, Misbehaviour{"wrong-magic", false},
                      Misbehaviour{"crash-reading", true}, Misbehaviour{"killed-mid-page", true},
                      Misbehaviour{"hang-reading", true}, Misbehaviour{"spin-reading", true},
                      Misbehaviour{"allocate-reading", true}, Misbehaviour{"huge-page", true},
                      Misbehaviour{"lying-page", true}),
    [](const ::testing::TestParamInfo<Misbehaviour>& info) {
      std::string name = info.param.mode;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// A helper that waits for its workers uses no processor time itself: theirs counts, and
// a wait three times the stall timeout while a worker computes is no stall.
TEST(HelperRecognizer, AHelperWaitingForItsWorkerIsNotStalled) {
  HelperRunLimits limits = quickLimits();
  limits.readingBaseCpuSeconds = 10;  // a deadline of 20 s: only a stall could end it
  HelperRecognizer recognizer(standIn("worker-reading"), limits);
  const Outcome run = runOnce(recognizer, bytesOf("an image"));
  ASSERT_TRUE(run.lines.has_value());
  ASSERT_EQ(run.lines->size(), 1u);
  EXPECT_EQ(wordsOf(run.lines->at(0)), std::vector<std::string>{"worked"});
  expectNoHelperLeft("worker-reading");
}

// However large the reading budget, the run's wall clock ends a helper that still
// computes: the answer is the empty one, and no helper is left.
TEST(HelperRecognizer, TheRunsWallClockEndsAReadingThatGoesOn) {
  HelperRunLimits limits = quickLimits();
  limits.readingBaseCpuSeconds = 100;  // a deadline of 200 s: only the run's bound can end it
  limits.runDeadline = std::chrono::seconds(2);
  HelperRecognizer recognizer(standIn("spin-reading"), limits);
  const Outcome run = runOnce(recognizer, bytesOf("an image"));
  EXPECT_TRUE(run.decoded);
  EXPECT_FALSE(run.lines.has_value());
  expectNoHelperLeft("spin-reading");
}

TEST(HelperRecognizer, AHelperThatCannotBeStartedIsNoImage) {
  for (const std::string& path : {std::string("/nonexistent/quistra-engine"), std::string(), std::string("/dev/null")}) {
    HelperRecognizer recognizer(HelperProgram{path, {}}, quickLimits());
    const Outcome run = runOnce(recognizer, bytesOf("an image"));
    EXPECT_FALSE(run.decoded) << path;
    EXPECT_EQ(run.err, "") << path;
  }
  expectNoHelperLeft("no helper");
}

// Drives a stand-in by hand to its reading step and returns how it ended.
HelperEnding endingOf(const char* mode, const HelperLimits& limits, std::uint64_t readingCpu,
                      std::chrono::milliseconds readingDeadline) {
  std::unique_ptr<HelperProcess> helper = HelperProcess::start(standIn(mode), limits);
  if (!helper) return {};
  const std::vector<std::uint8_t> prefix = imageMessagePrefix();
  const Bytes image = bytesOf("an image");
  EXPECT_TRUE(helper->send({prefix, image})) << mode;
  EXPECT_TRUE(helper->receive(kMaxDecodingFrame).has_value()) << mode;
  EXPECT_TRUE(helper->extend(readingCpu, readingDeadline)) << mode;
  EXPECT_TRUE(helper->send({readingMessage({})})) << mode;
  EXPECT_FALSE(helper->receive(kMaxPageFrame).has_value()) << mode;
  return helper->stop();
}

TEST(HelperProcess, EachLimitEndsTheHelperItself) {
  HelperLimits limits;
  limits.cpuSeconds = 1;
  limits.maxCpuSeconds = 30;
  limits.deadline = std::chrono::seconds(60);
  // Processor time: the soft limit (1 s, then 1 s more for the reading) raises SIGXCPU,
  // long before the deadline.
  HelperEnding spun = endingOf("spin-reading", limits, 1, std::chrono::seconds(60));
  EXPECT_EQ(spun.signal, SIGXCPU);
  EXPECT_FALSE(spun.killed);

  // A helper that waits for ever uses no processor time: killed once it has used none
  // for the stall timeout, long before its deadline...
  limits.stallTimeout = std::chrono::seconds(1);
  HelperEnding stalled = endingOf("hang-reading", limits, 1, std::chrono::seconds(60));
  EXPECT_TRUE(stalled.killed && stalled.stalled && !stalled.overran);
  EXPECT_EQ(stalled.signal, SIGKILL);
  // ...and, with no stall timeout, at its deadline.
  limits.stallTimeout = std::chrono::milliseconds(0);
  HelperEnding hung = endingOf("hang-reading", limits, 1, std::chrono::milliseconds(500));
  EXPECT_TRUE(hung.killed && hung.overran && !hung.stalled);
  EXPECT_EQ(hung.signal, SIGKILL);
  // A helper that computes makes progress: no stall, whatever the timeout.
  limits.stallTimeout = std::chrono::seconds(1);
  HelperEnding busy = endingOf("spin-reading", limits, 3, std::chrono::seconds(60));
  EXPECT_EQ(busy.signal, SIGXCPU);
  EXPECT_FALSE(busy.stalled);
  limits.stallTimeout = std::chrono::milliseconds(0);

  // The address space: the allocation fails and the helper ends itself (an engine's
  // std::bad_alloc, uncaught, aborts).
  if (!kAddressSanitizer) {
    limits.addressSpaceBytes = std::uint64_t{512} << 20;
    HelperEnding grew = endingOf("allocate-reading", limits, 1, std::chrono::seconds(60));
    EXPECT_EQ(grew.signal, SIGABRT);
    EXPECT_FALSE(grew.killed);
  }
  expectNoHelperLeft("limits");
}

TEST(HelperRecognizer, TheShippedHelperReadsAnImageAndNothingElse) {
  HelperRecognizer recognizer(shippedHelper(), helperRunLimits());
  const Outcome slide = runOnce(recognizer, fixture("slide.png"));
  ASSERT_TRUE(slide.lines.has_value());
  ASSERT_FALSE(slide.lines->empty());
  EXPECT_EQ(slide.lines->at(0).candidates.at(0).string, "Quarterly Roadmap Review");
  const Outcome text = runOnce(recognizer, bytesOf("plain text, not an image"));
  EXPECT_FALSE(text.decoded);
  EXPECT_EQ(slide.err + text.err, "");
  expectNoHelperLeft("shipped helper");
}

// The shipped helper held to an address space too small for an image of 49 million
// pixels: the engines' own allocations fail, and the answer is empty.
TEST(HelperRecognizer, TheShippedHelperBeyondItsAddressSpace) {
  if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  HelperRunLimits limits = helperRunLimits();
  limits.addressSpaceBytes = std::uint64_t{128} << 20;  // the helper alone maps some 70 MB
  HelperRecognizer recognizer(shippedHelper(), limits);
  const std::string png = support::makePng(7000, 7000);
  const Outcome run = runOnce(recognizer, bytesOf(png));
  EXPECT_FALSE(run.lines.has_value());
  EXPECT_EQ(run.err, "");
  expectNoHelperLeft("small address space");
}

TEST(InstalledHelperProgram, LiesBesideTheRunningProgram) {
  // This test program is built into the same folder as Quistra.
  const HelperProgram installed = installedHelperProgram();
  char* found = ::realpath(installed.path.c_str(), nullptr);
  char* built = ::realpath(QUISTRA_HELPER_PATH, nullptr);
  ASSERT_NE(found, nullptr) << installed.path;
  ASSERT_NE(built, nullptr);
  EXPECT_STREQ(found, built);
  EXPECT_TRUE(installed.arguments.empty());
  std::free(found);
  std::free(built);
}

}  // namespace
}  // namespace quistra::testing
