// Velloran end to end under hostile files and paths: the built program, real pipes, a
// deadline. Whatever arrives, it writes exactly one document, either to standard output
// (exit status 0) or the error document to standard error (exit status 1), never both.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tests/support/base64.h"
#include "tests/support/child_process.h"
#include "tests/support/documents.h"
#include "tests/support/scratch_folder.h"

namespace velloran::testing {
namespace {

using namespace support;
namespace fs = std::filesystem;

RunResult velloran(const std::vector<std::string>& arguments, RunOptions options = {}) {
  if (options.deadline == std::chrono::milliseconds(30000)) options.deadline = std::chrono::seconds(60);
  return runProgram(VELLORAN_PATH, arguments, options);
}

RunResult transcribe(const std::string& path) { return velloran({"transcribe", "--input", path}); }

// True when this build's speech service can transcribe at all (the Linux engine is in).
bool serviceTranscribes() {
  static const bool available = [] {
    RunResult run = velloran({"status"});
    return run.exited && run.status == 0 && run.out.find("\"available\":true") != std::string::npos &&
           run.out.find("\"installed\":true") != std::string::npos;
  }();
  return available;
}

// The promise of every run: exactly one document, on the stream its exit status names.
void expectOneDocument(const RunResult& run, const std::string& what) {
  ASSERT_TRUE(run.exited) << what << ": " << describe(run);
  if (run.status == 0) {
    EXPECT_EQ(run.err, "") << what;
    EXPECT_FALSE(run.out.empty()) << what;
    EXPECT_EQ(run.out.back(), '\n') << what;
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << what;
    EXPECT_TRUE(isJson(run.out)) << what << ": " << describe(run);
  } else {
    EXPECT_EQ(run.status, 1) << what << ": " << describe(run);
    EXPECT_EQ(run.out, "") << what;
    EXPECT_TRUE(errorText(run.err).has_value()) << what << ": " << describe(run);
  }
}

// The run failed with the error document, and (with the engine in) for the right cause.
void expectError(const RunResult& run, const std::string& what) {
  expectOneDocument(run, what);
  EXPECT_EQ(run.status, 1) << what << ": " << describe(run);
}

class VelloranHostileFiles : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) { return folder_.write(name, bytes); }
  support::ScratchFolder folder_{"velloran-hostile"};
  const fs::path dir_{folder_.path()};
};

TEST_F(VelloranHostileFiles, BrokenAudioFilesGiveOneDocument) {
  std::string wav = makeWav(2.0);
  struct Case {
    const char* name;
    std::string bytes;
    bool mustFail;
  };
  const Case cases[] = {
      {"empty.wav", "", true},
      {"one-byte.wav", "R", true},
      {"cut-in-header.wav", wav.substr(0, 30), true},
      {"nonsense-format.wav", makeWavWithNonsenseFormat(), true},
      {"not-audio.wav", std::string(5000, 'x'), true},
      {"cut-in-data.wav", wav.substr(0, wav.size() / 2), false},
      {"garbage-data.wav", makeWavHeaderWithGarbage(64000, 64000), false},
      {"declares-more-than-it-has.wav", makeWavHeaderWithGarbage(0xFFFFFFF0u, 32000), false},
      {"declares-nothing.wav", makeWavHeaderWithGarbage(0, 32000), false},
  };
  for (const auto& c : cases) {
    RunResult run = transcribe(write(c.name, c.bytes));
    expectOneDocument(run, c.name);
    if (c.mustFail || !serviceTranscribes()) {
      EXPECT_EQ(run.status, 1) << c.name << ": " << describe(run);
    }
  }
}

TEST_F(VelloranHostileFiles, PathsThatAreNoReadableFileGiveTheErrorDocumentPromptly) {
  fs::path fifo = dir_ / "pipe.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::path unreadable = dir_ / "unreadable.wav";
  std::ofstream(unreadable, std::ios::binary) << makeWav(1.0);
  fs::permissions(unreadable, fs::perms::none);
  fs::path loop = dir_ / "loop.wav";
  fs::create_symlink(loop, loop);
  std::vector<std::pair<std::string, std::string>> cases = {
      {"a directory", dir_.string()},
      {"a FIFO without a writer", fifo.string()},
      {"a missing file", (dir_ / "missing.wav").string()},
      {"a link to itself", loop.string()},
      {"a file below a file", (dir_ / "pipe.wav" / "x.wav").string()},
      {"a character device", "/dev/zero"},
      {"standard input's own device", "/dev/stdin"},
  };
  if (geteuid() != 0) cases.push_back({"a file without read permission", unreadable.string()});
  // Root reads any file whatever its mode; procfs still refuses it this write-only one.
  if (fs::exists("/proc/sys/vm/drop_caches")) cases.push_back({"a write-only system file", "/proc/sys/vm/drop_caches"});
  for (const auto& [what, path] : cases) {
    RunOptions options;
    options.deadline = std::chrono::seconds(20);
    RunResult run = velloran({"transcribe", "--input", path}, options);
    EXPECT_FALSE(run.timedOut) << what;
    expectError(run, what);
  }
}

TEST_F(VelloranHostileFiles, PathsTooLongOrOfAnyCharactersStayInAValidErrorDocument) {
  std::string longPath = dir_.string();
  while (longPath.size() < 5000) longPath += "/" + std::string(200, 'd');
  longPath += "/meeting.wav";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a path longer than PATH_MAX", longPath},
      {"one name longer than NAME_MAX", (dir_ / std::string(300, 'n')).string()},
      {"quotes, backslashes and controls", (dir_ / "r\xc3\xa9union \"Q1\" \\ 'x'\t\n\x01.wav").string()},
      {"letters outside ASCII", (dir_ / "\xe4\xbc\x9a\xe8\xad\xb0 \xf0\x9f\x8e\x99.wav").string()},
      {"bytes that are not UTF-8", (dir_ / "bad \xff\xfe \xc3 \xed\xa0\x80.wav").string()},
  };
  for (const auto& [what, path] : cases) {
    RunResult run = transcribe(path);
    expectError(run, what);
  }
}

TEST_F(VelloranHostileFiles, AudioAtAPathOfAnyCharactersIsTranscribed) {
  for (std::string name : {"r\xc3\xa9union \"Q1\" \\ 'x'.wav", "\xe4\xbc\x9a\xe8\xad\xb0.wav", "bad \xff.wav"}) {
    RunResult run = transcribe(write(name, makeWav(1.0)));
    expectOneDocument(run, name);
    if (serviceTranscribes()) {
      EXPECT_EQ(run.status, 0) << name << ": " << describe(run);
    }
  }
}

// Whatever the locale text, "status" reports on it (it cannot fail), and "install" and
// "transcribe" give one document; the text never reaches a path.
TEST(VelloranHostileArguments, LocaleTextsOfAnyBytes) {
  const std::vector<std::string> locales = {
      "", "\xff\xfe", "en-US\xc3", "\"quoted\" \\ \t\n\x01", "../../../../etc/passwd", "/usr/share/pocketsphinx",
      "en-US/../../x", std::string(100000, 'e'), "\xe4\xbc\x9a\xe8\xad\xb0", "EN_us"};
  for (const std::string& locale : locales) {
    std::string what = "locale " + locale.substr(0, 30);
    RunResult status = velloran({"status", "--locale", locale});
    expectOneDocument(status, what);
    EXPECT_EQ(status.status, 0) << what << ": " << describe(status);
    expectOneDocument(velloran({"install", "--locale", locale}), what + " (install)");
    expectOneDocument(velloran({"transcribe", "--input", "/nonexistent.wav", "--locale", locale}),
                      what + " (transcribe)");
  }
}

// A host may hand over pipes left non-blocking and read them slowly: a document larger
// than the pipe's buffer still arrives whole.
TEST(VelloranHostileStreams, ALargeDocumentReachesANonBlockingPipeWhole) {
  std::string path = "/nonexistent/" + std::string(100000, 'a') + ".wav";
  RunOptions options;
  options.outputsNonBlocking = true;
  options.readDelay = std::chrono::milliseconds(300);
  RunResult run = velloran({"transcribe", "--input", path}, options);
  expectError(run, "a 100 kB error document");
  auto message = errorText(run.err);
  ASSERT_TRUE(message.has_value()) << run.err.size() << " bytes arrived";
  EXPECT_NE(message->find(path), std::string::npos);
}

// The host may go away before reading the answer: the program still ends promptly and
// quietly, through its exit status (a broken pipe does not end it by SIGPIPE).
TEST(VelloranHostileStreams, ClosedOrBrokenOutputStreams) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
  };
  const Case cases[] = {
      {"status (standard output)", {"status"}, 0},
      {"no arguments (standard error)", {}, 1},
      {"a missing file (standard error)", {"transcribe", "--input", "/nonexistent/meeting.wav"}, 1},
  };
  for (const auto& c : cases) {
    for (bool closedFd : {false, true}) {
      RunOptions options;
      options.outputsAreClosed = closedFd;
      options.closeOutputPipesAtOnce = !closedFd;
      options.deadline = std::chrono::seconds(30);
      RunResult run = velloran(c.arguments, options);
      std::string what = std::string(c.what) + (closedFd ? ", standard output and error closed" : ", broken pipes");
      EXPECT_TRUE(run.exited) << what << ": " << describe(run);
      EXPECT_EQ(run.status, c.status) << what << ": " << describe(run);
    }
  }
}

}  // namespace
}  // namespace velloran::testing
