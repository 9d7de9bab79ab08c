// The built Quistra as the host application starts it: a child process with pipes.
// Only answers that hold whatever recognizer the build ships are checked here.
#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// POSIX leaves this declaration to the program; it hands the test's own environment to the child.
extern char** environ;

namespace {

// When a pipe or the spawn fails, runProgram returns this with its defaults, and status -1 then
// fails the tests' check for 0.
struct ProgramRun {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or -1 when the child did not exit normally
};

// Starts the program with `args`, writes `input` to its standard input (unless
// closeOutput, then its standard output is closed before it writes) and gathers
// standard output and standard error until both close.
ProgramRun runProgram(const std::string& input, const std::vector<std::string>& args = {}, bool closeOutput = false) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // File actions run in the order added, so the copies onto 0, 1 and 2 come first. Without these
  // closes the child would hold the write end of its own input and never see it end.
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<std::string> argvText{QUISTRA_PROGRAM};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers go into argvText's strings, so the vector must be complete by now and stay
  // unchanged until the spawn.
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawn(&pid, QUISTRA_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up the child's ends; if it kept out[1] or err[1], reading would never reach
  // end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) return {};
  if (closeOutput) {
    close(out[0]);
    out[0] = -1;
  }

  ProgramRun run;
  std::size_t written = 0;
  int toChild = in[1];
  // With nothing to write, closing at once is what tells the child its input is over.
  if (input.empty()) {
    close(toChild);
    toChild = -1;
  }
  while (out[0] >= 0 || err[0] >= 0) {
    // poll ignores negative descriptors, so a pipe set to -1 drops out without changing the
    // positions. Serving all three in one loop keeps either side from stalling on a full pipe.
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {toChild, POLLOUT, 0}};
    // Ten seconds without an event, or an error, ends the gathering with what has arrived.
    if (poll(fds, 3, 10000) <= 0) break;
    if (toChild >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(toChild, input.data() + written, std::min<std::size_t>(input.size() - written, 65536));
      if (n > 0) written += static_cast<std::size_t>(n);
      // A write may take only part of the input, so written carries the position on; the close
      // after the last byte marks the end of the request.
      if (n < 0 || written == input.size()) {
        close(toChild);
        toChild = -1;
      }
    }
    for (int i = 0; i < 2; ++i) {
      // A finished child may show up as a hangup without POLLIN; the read then returns 0 and the
      // pipe is retired.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
      } else {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  // A child may close its outputs before taking all its input; closing here keeps it from waiting
  // for more while waitpid waits for it.
  if (toChild >= 0) close(toChild);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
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
    const ProgramRun run = runProgram(input);
    EXPECT_EQ(run.out, kEmpty) << input;
    EXPECT_EQ(run.err, "") << input;
    EXPECT_EQ(run.status, 0) << input;
  }
}

TEST(QuistraProgram, IgnoresItsArguments) {
  const ProgramRun run = runProgram(R"({"image":"bm90IGFuIGltYWdl"})", {"--help", "status", "-x"});
  EXPECT_EQ(run.out, kEmpty);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(QuistraProgram, ReadsALargeRequestThroughThePipe) {
  // 400,000 base64 characters plus 300,000 of padding text exceed a pipe's default capacity, so
  // the request arrives in many pieces.
  std::string image;
  for (int i = 0; i < 100000; ++i) image += "QUJD";
  const ProgramRun run = runProgram(R"({"pad":")" + std::string(300000, 'x') + R"(","image":")" + image + R"("})");
  EXPECT_EQ(run.out, kEmpty);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(QuistraProgram, AClosedOutputStillEndsWithStatusZero) {
  // The read end of the output is closed before any input is sent, so the answer meets a broken
  // pipe. Death by SIGPIPE would give status -1, not 0.
  const ProgramRun run = runProgram("{}", {}, true);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
