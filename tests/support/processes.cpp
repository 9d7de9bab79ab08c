/*
 * Answers questions about processes by reading /proc afresh on each call, keeping nothing in
 * between. One parser of the stat line serves both the search for children and the test for an
 * end, and the two waiting functions repeat these looks with short sleeps. A process may vanish
 * between two looks, so a failed read counts as gone, not as an error.
 */
#include "tests/support/processes.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace support {
namespace {

// The state letter and the parent of a process, from /proc/PID/stat; false when gone.
bool statOf(pid_t pid, char& state, pid_t& parent) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // The command name is in parentheses and may hold anything: the fields after the last
  // closing one are the state, then the parent.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  // For "42 (a) b) S 7 ..." this leaves " S 7 ...", giving state S and parent 7.
  std::istringstream fields(line.substr(close + 1));
  long ppid = 0;
  if (!(fields >> state >> ppid)) return false;
  parent = static_cast<pid_t>(ppid);
  return true;
}

std::string resolved(const std::string& path) {
  // Given a null buffer, realpath allocates the result, which is why it is freed below.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string out(real);
  std::free(real);
  return out;
}

}  // namespace

std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Keeps only names that are numbers throughout; "self" and the like are no process folders.
    if (end == entry->d_name || *end != '\0') continue;
    char state = 0;
    pid_t ppid = 0;
    if (statOf(static_cast<pid_t>(pid), state, ppid) && ppid == parent) children.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  return children;
}

std::string executableOf(pid_t pid) {
  char target[PATH_MAX];
  // readlink adds no terminating zero, so the text is built from the returned length.
  const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

bool hasEnded(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  // A zombie still has its stat entry until it is reaped, so the state letter has to be looked at
  // too.
  return !statOf(pid, state, parent) || state == 'Z' || state == 'X';
}

pid_t waitForChild(pid_t parent, const std::string& program, std::chrono::milliseconds within) {
  const std::string wanted = resolved(program);
  const auto until = std::chrono::steady_clock::now() + within;
  // Looks at least once, even when `within` is zero. A child that has been forked but has not yet
  // run its program does not match, and a later round finds it.
  do {
    for (pid_t child : childrenOf(parent)) {
      if (!hasEnded(child) && executableOf(child) == wanted) return child;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < until);
  return -1;
}

bool waitForEnd(pid_t pid, std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (!hasEnded(pid)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace support
