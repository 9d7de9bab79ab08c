// The built Quistra as the host application starts it: a child process with pipes.
// Only answers that hold whatever recognizer the build ships are checked here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"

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

}  // namespace
}  // namespace quistra::testing
