// Velloran end to end under hostile files and paths: the built program, real pipes, a
// deadline. Whatever arrives, it writes exactly one document, either to standard output
// (exit status 0) or the error document to standard error (exit status 1), never both.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tests/support/base64.h"
#include "tests/support/child_process.h"
#include "tests/support/documents.h"
#include "tests/support/processes.h"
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
// quietly, through its exit status 1 (a broken pipe does not end it by SIGPIPE).
TEST(VelloranHostileStreams, ClosedOrBrokenOutputStreams) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"status (standard output)", {"status"}},
      {"no arguments (standard error)", {}},
      {"a missing file (standard error)", {"transcribe", "--input", "/nonexistent/meeting.wav"}},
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
      // A document that could not be written is a failure, whichever it was.
      EXPECT_EQ(run.status, 1) << what << ": " << describe(run);
    }
  }
}


// What a hostile host leaves behind: limits on processes, threads, memory and open files,
// SIGCHLD ignored, signals blocked, the OpenMP runtime's variables, a helper stopped
// mid-run, output on a full disk or closed, audio whose container claims a rate of 1 Hz.
// Whatever it is, the run ends with exactly one document on the stream its exit status
// names, an error names the cause as it is (never "reinstall" for a limit, never an
// abort), memory stays within the limit set, and nothing is left running.

// The test process adopts every orphan (the helpers of a Velloran that has ended), so
// that what is left running can be seen, and reaped.
void adoptOrphans() {
  static const bool adopted = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  (void)adopted;
}

// Whether anything the run started is still there, after up to 10 s for the killed to go.
std::vector<pid_t> leftRunning() {
  std::vector<pid_t> left;
  for (int i = 0; i < 200; ++i) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    left = childrenOf(::getpid());
    if (left.empty()) break;
    ::usleep(50000);
  }
  return left;
}

// A world-readable folder (the runs as another user read from it).
class OpenFolder {
 public:
  OpenFolder() { fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec); }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_.write(name, bytes);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    return path;
  }
  std::string file(const std::string& name) { return folder_.file(name); }

 private:
  ScratchFolder folder_{"velloran-host"};
};

// A process limit counts every process of the user, machine-wide: the limited runs go as a
// user of their own (no account needed; root may take any id), so that another run of this
// table, or anything of `nobody`'s, is not counted against them.
unsigned limitedUser() {
  static const unsigned id = 50000u + static_cast<unsigned>(::getpid()) % 10000u;
  return id;
}

// AddressSanitizer's shadow memory needs far more address space than any limit here.
constexpr bool builtWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}
constexpr int kEither = -1;

struct HostCase {
  const char* what;
  std::vector<std::string> arguments;  // "{meeting}", "{1hz.flac}" ... stand for the files below
  std::function<void(RunOptions&)> host;
  int status;            // 0, 1 or kEither (a limit the run may or may not fit in)
  const char* mentions;  // what an error names ("" for nothing in particular)
  bool asRoot = false;   // the limit needs root to set (a process limit binds other users only)
  bool needsEngine = true;
  // The sanitizers' runtime needs a descriptor of its own now and then (UndefinedBehavior-
  // Sanitizer probes memory through a pipe): at a limit that leaves none it reports
  // errors that are not there, so a sanitized build skips the case.
  bool leavesNoSpareDescriptor = false;
};

void checkHostCase(const HostCase& c, RunResult& run) {
  expectOneDocument(run, c.what);
  if (c.status != kEither) {
    EXPECT_EQ(run.status, c.status) << c.what << ": " << describe(run);
  }
  if (run.status == 1) {
    const std::optional<std::string> message = errorText(run.err);
    ASSERT_TRUE(message) << c.what << ": " << describe(run);
    EXPECT_NE(message->find(c.mentions), std::string::npos) << c.what << ": " << *message;
    EXPECT_EQ(message->find("terminate"), std::string::npos) << c.what << ": " << *message;
    EXPECT_EQ(message->find("signal 0"), std::string::npos) << c.what << ": " << *message;
    if (std::string(c.mentions).find("limit") != std::string::npos) {
      EXPECT_EQ(message->find("reinstall Velloran"), std::string::npos) << c.what << ": " << *message;
    }
  }
  EXPECT_EQ(leftRunning(), std::vector<pid_t>{}) << c.what << ": processes left running";
}

TEST(VelloranHostileHost, EveryFaultEndsInOneDocument) {
  adoptOrphans();
  if (!serviceTranscribes()) GTEST_SKIP() << "this build's speech service does not transcribe";
  OpenFolder folder;
  const std::string meeting = folder.write("meeting.wav", readFile(MEETING_PATH));
  const std::map<std::string, std::string> files = {
      {"{meeting}", meeting},
      {"{1hz.flac}", folder.write("1hz.flac", makeConstantFlac(1, 40, 65535))},
      {"{1hz.wav}", folder.write("1hz.wav", makeWav(96000, 1))},
      {"{4khz.flac}", folder.write("4khz.flac", makeConstantFlac(4000, 40, 65535))},
  };
  const std::string decoder = fs::path(VELLORAN_PATH).parent_path().parent_path() / "libexec/velloran-quistra/velloran-decoder";
  const std::string audio = fs::path(VELLORAN_PATH).parent_path().parent_path() / "libexec/velloran-quistra/velloran-audio";
  const auto nproc = [](unsigned long long n, bool oneCore) {
    return [n, oneCore](RunOptions& o) {
      o.userId = limitedUser();
      o.limits = {{RLIMIT_NPROC, n}};
      o.oneCore = oneCore;
      // LeakSanitizer checks at exit from a thread of its own, which the limit refuses.
      if (builtWithAddressSanitizer()) {
        std::vector<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) {
          if (std::string(*variable).rfind("ASAN_OPTIONS=", 0) != 0) variables.emplace_back(*variable);
        }
        variables.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
        o.environment = variables;
      }
    };
  };
  const auto limit = [](int resource, unsigned long long n) { return [resource, n](RunOptions& o) { o.limits = {{resource, n}}; }; };
  const auto environment = [](std::vector<std::string> variables) {
    return [variables](RunOptions& o) {
      std::vector<std::string> all = variables;
      all.push_back("PATH=/usr/bin:/bin");
      o.environment = all;
    };
  };
  // Stops the first process running `program` below `parent`, once it appears.
  std::vector<std::thread> stoppers;
  const auto stopping = [&stoppers](std::string program, bool itsChild) {
    return [&stoppers, program, itsChild](RunOptions& o) {
      o.oneCore = true;
      o.onStarted = [&stoppers, program, itsChild](int pid) {
        stoppers.emplace_back([pid, program, itsChild] {
          pid_t target = waitForChild(pid, program, std::chrono::seconds(20));
          if (target > 0 && itsChild) target = waitForChild(target, program, std::chrono::seconds(20));
          if (target > 0) ::kill(target, SIGSTOP);
        });
      };
    };
  };
  constexpr unsigned long long MiB = 1 << 20;
  const std::vector<std::string> transcribeMeeting = {"transcribe", "--input", "{meeting}"};
  const std::vector<HostCase> cases = {
      {"process limit 1", transcribeMeeting, nproc(1, true), 1, "limit on processes and threads", true},
      {"process limit 2", transcribeMeeting, nproc(2, true), 1, "limit on processes and threads", true},
      {"process limit 3", transcribeMeeting, nproc(3, true), 1, "limit on processes and threads", true},
      {"process limit 4, every core", transcribeMeeting, nproc(4, false), 1, "limit on processes and threads", true},
      {"process limit 5", transcribeMeeting, nproc(5, true), 1, "limit on processes and threads", true},
      {"process limit 6", transcribeMeeting, nproc(6, true), 1, "limit on processes and threads", true},
      {"process limit 16, one core", transcribeMeeting, nproc(16, true), 0, "", true},
      {"install, process limit 1", {"install"}, nproc(1, true), 1, "limit on processes and threads", true},
      {"address space 120 MiB", transcribeMeeting, limit(RLIMIT_AS, 120 * MiB), 1, "address-space limit"},
      {"address space 205 MiB", transcribeMeeting, limit(RLIMIT_AS, 205 * MiB), kEither, "address-space limit"},
      {"install, address space 60 MiB", {"install"}, limit(RLIMIT_AS, 60 * MiB), 1, "address-space limit"},
      {"SIGCHLD ignored", transcribeMeeting, [](RunOptions& o) { o.ignoredSignals = {SIGCHLD}; }, 0, ""},
      {"install, SIGCHLD ignored", {"install"}, [](RunOptions& o) { o.ignoredSignals = {SIGCHLD}; }, 0, ""},
      {"signals blocked", transcribeMeeting,
       [](RunOptions& o) { o.blockedSignals = {SIGCHLD, SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGALRM, SIGUSR1, SIGSEGV}; }, 0, ""},
      {"OpenMP variables that are nonsense", transcribeMeeting,
       environment({"OMP_NUM_THREADS=junk", "OMP_DISPLAY_ENV=true", "OMP_PROC_BIND=junk", "GOMP_SPINCOUNT=junk",
                    "GOMP_CPU_AFFINITY=junk", "OMP_WAIT_POLICY=junk"}),
       0, ""},
      {"OpenMP variables, and an error", {"transcribe", "--input", "/nonexistent.wav"},
       environment({"OMP_NUM_THREADS=junk", "OMP_DISPLAY_ENV=verbose", "GOMP_STACKSIZE=junk"}), 1, "No such file", false, false},
      {"a FLAC at 1 Hz, 65535-sample frames, in 1 GiB", {"transcribe", "--input", "{1hz.flac}"},
       limit(RLIMIT_AS, 1024 * MiB), 1, "sample rate"},
      {"a WAV at 1 Hz, in 1 GiB", {"transcribe", "--input", "{1hz.wav}"}, limit(RLIMIT_AS, 1024 * MiB), 1, "sample rate"},
      {"a FLAC at 4000 Hz, 65535-sample frames, in 1 GiB", {"transcribe", "--input", "{4khz.flac}"},
       limit(RLIMIT_AS, 1024 * MiB), 0, ""},
      {"open files 10", transcribeMeeting, limit(RLIMIT_NOFILE, 10), 0, "", false, true, true},
      {"open files 20", transcribeMeeting, limit(RLIMIT_NOFILE, 20), 0, ""},
      {"open files 105", transcribeMeeting, limit(RLIMIT_NOFILE, 105), 0, ""},
      {"install, open files 6", {"install"}, limit(RLIMIT_NOFILE, 6), 0, "", false, true, true},
      {"open files 5", transcribeMeeting, limit(RLIMIT_NOFILE, 5), 1, "limit on open files", false, true, true},
      {"standard output on a full disk", transcribeMeeting, [](RunOptions& o) { o.standardOutputPath = "/dev/full"; }, 1,
       "could not be written to standard output"},
      {"status on a full disk", {"status"}, [](RunOptions& o) { o.standardOutputPath = "/dev/full"; }, 1,
       "could not be written to standard output", false, false},
      {"standard output closed", transcribeMeeting, [](RunOptions& o) { o.standardOutputIsClosedFd = true; }, 1,
       "could not be written to standard output"},
      {"standard output's reader gone", {"status"}, [](RunOptions& o) { o.closeStandardOutputPipeAtOnce = true; }, 1,
       "could not be written to standard output", false, false},
      {"a decoder worker stopped", transcribeMeeting, stopping(decoder, true), 1, "stopped making progress"},
      {"the audio helper stopped", transcribeMeeting, stopping(audio, false), 1, "stopped making progress"},
  };
  for (const HostCase& c : cases) {
    const bool limitsAddressSpace = std::string(c.what).find("address space") != std::string::npos;
    if (c.leavesNoSpareDescriptor && builtWithAddressSanitizer()) {
      std::cout << "[ SKIPPED  ] " << c.what << ": the sanitizers' runtime needs descriptors the limit leaves none of\n";
      continue;
    }
    if (limitsAddressSpace && builtWithAddressSanitizer()) {
      std::cout << "[ SKIPPED  ] " << c.what << ": AddressSanitizer needs more address space than the limit\n";
      continue;
    }
    if (c.asRoot && ::geteuid() != 0) {
      std::cout << "[ SKIPPED  ] " << c.what << ": a process limit binds only a process that is not root's, and only root may start one as another user\n";
      continue;
    }
    RunOptions options;
    // A hang guard, not a bound: the stall rows wait out the 30 s stall check, and the
    // sanitized build on a busy machine is slow.
    options.deadline = std::chrono::seconds(300);
    c.host(options);
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
      if (files.count(argument)) argument = files.at(argument);
    }
    RunResult run = velloran(arguments, options);
    for (std::thread& stopper : stoppers) stopper.join();
    stoppers.clear();
    // Velloran always writes a document; 127 with nothing on either stream is the test's
    // child failing to start it as the limited user (seen in a fresh debootstrapped root),
    // not a run of Velloran to judge.
    if (c.asRoot && run.exited && run.status == 127 && run.out.empty() && run.err.empty()) {
      std::cout << "[ SKIPPED  ] " << c.what << ": Velloran could not be started as the limited user here\n";
      continue;
    }
    checkHostCase(c, run);
  }
}
}  // namespace
}  // namespace velloran::testing
