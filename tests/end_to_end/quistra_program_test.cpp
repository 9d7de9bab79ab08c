// The built Quistra as the host application starts it: a child process with pipes.
// Only answers that hold whatever recognizer the build ships are checked here.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/base64.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"

namespace quistra::testing {
namespace {

// Starts the program with `args`, writes `input` to its standard input (unless
// closeOutput, then its standard output is closed before it writes) and gathers
// standard output and standard error until both close.
support::RunResult runProgram(const std::string& input, const std::vector<std::string>& args = {},
                              bool closeOutput = false) {
  support::RunOptions options;
  options.input = input;
  options.closeStandardOutputPipeAtOnce = closeOutput;
  return support::runProgram(QUISTRA_PROGRAM, args, options);
}

constexpr const char* kEmpty = R"({"items":[]})";

TEST(QuistraProgram, AnswersUnusableRequestsWithTheEmptyResponseOnly) {
  const std::string cases[] = {
      "",
      "not json at all",
      R"({"image":null})",
      R"({"image":"UE5HDQo= "})",
      R"({"image":"bm90IGFuIGltYWdl","other":{"x":[1,2,3]}})",  // "not an image"
  };
  for (const std::string& input : cases) {
    const support::RunResult run = runProgram(input);
    EXPECT_EQ(run.out, kEmpty) << input;
    EXPECT_EQ(run.err, "") << input;
    EXPECT_EQ(run.status, 0) << input;
  }
}

TEST(QuistraProgram, IgnoresItsArguments) {
  const support::RunResult run = runProgram(R"({"image":"bm90IGFuIGltYWdl"})", {"--help", "status", "-x"});
  EXPECT_EQ(run.out, kEmpty);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(QuistraProgram, ReadsALargeRequestThroughThePipe) {
  std::string image;
  for (int i = 0; i < 100000; ++i) image += "QUJD";
  const support::RunResult run = runProgram(R"({"pad":")" + std::string(300000, 'x') + R"(","image":")" + image + R"("})");
  EXPECT_EQ(run.out, kEmpty);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(QuistraProgram, AClosedOutputStillEndsWithStatusZero) {
  const support::RunResult run = runProgram("{}", {}, true);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// The engines run in the helper alone: the program itself loads none of their libraries
// (nor, through them, the OpenMP runtime that reads OMP_* variables as it loads).
TEST(QuistraProgram, LinksNoEngineLibrary) {
  const support::RunResult run = support::runProgram("/usr/bin/ldd", {QUISTRA_PROGRAM});
  ASSERT_EQ(run.status, 0) << support::describe(run);
  ASSERT_NE(run.out.find("libc.so"), std::string::npos) << run.out;
  for (const char* library : {"libtesseract", "liblept", "libgomp", "libpng", "libjpeg", "libtiff", "libgif",
                              "libwebp", "libopenjp2", "libarchive", "libcurl"}) {
    EXPECT_EQ(run.out.find(library), std::string::npos) << library << " in\n" << run.out;
  }
}

// The helper is found from the program's own folder (../libexec/velloran-quistra/), not
// from PATH or the environment: a copy of the program without it answers the empty
// response; with the helper beside it, the words.
TEST(QuistraProgram, FindsItsHelperBesideItself) {
  const support::ScratchFolder folder("quistra-copy");
  const auto copy = [&](const std::string& from, const std::string& to) {
    ASSERT_EQ(support::runProgram("/bin/mkdir", {"-p", to.substr(0, to.rfind('/'))}).status, 0);
    ASSERT_EQ(support::runProgram("/bin/cp", {from, to}).status, 0);
  };
  copy(QUISTRA_PROGRAM, folder.file("bin/Quistra"));
  const std::string request = support::requestFor(support::readFile(QUISTRA_SCREENSHOT));
  support::RunOptions options;
  options.input = request;
  options.environment = std::vector<std::string>{"PATH=" + std::string(QUISTRA_HELPER_DIR) + ":/usr/bin:/bin"};
  const support::RunResult alone = support::runProgram(folder.file("bin/Quistra"), {}, options);
  EXPECT_EQ(alone.out, kEmpty) << support::describe(alone);
  EXPECT_EQ(alone.err, "");
  EXPECT_EQ(alone.status, 0);

  copy(QUISTRA_HELPER, folder.file("libexec/velloran-quistra/quistra-engine"));
  const support::RunResult beside = support::runProgram(folder.file("bin/Quistra"), {}, options);
  EXPECT_NE(beside.out.find("\"text\":\"Weekly\""), std::string::npos) << support::describe(beside);
  EXPECT_EQ(beside.err, "");
  EXPECT_EQ(beside.status, 0);
}

// A host may hand over a non-blocking pipe and write the request a moment later: the
// program waits for it.
TEST(QuistraProgram, WaitsForARequestOnANonBlockingStandardInput) {
  support::RunOptions options;
  options.input = support::requestFor(support::readFile(QUISTRA_SCREENSHOT));
  options.inputNonBlocking = true;
  options.inputDelay = std::chrono::milliseconds(300);
  const support::RunResult run = support::runProgram(QUISTRA_PROGRAM, {}, options);
  EXPECT_NE(run.out.find("\"text\":\"Weekly\""), std::string::npos) << support::describe(run);
  EXPECT_EQ(run.inputWritten, options.input.size());
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace quistra::testing
