// The processes a test started, as /proc shows them: to find a program's helper, to kill
// it, and to check that none is left behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace support {

// The processes whose parent is `parent`, live or not yet reaped.
std::vector<pid_t> childrenOf(pid_t parent);

// The program file a process runs (its /proc/PID/exe), empty when it is gone.
std::string executableOf(pid_t pid);

// Whether the process has ended: no longer in /proc, or a zombie waiting to be reaped.
bool hasEnded(pid_t pid);

// The first child of `parent` running `program` (compared after resolving both paths),
// waited for up to `within`; -1 when none appeared.
pid_t waitForChild(pid_t parent, const std::string& program, std::chrono::milliseconds within);

// Waits up to `within` for the process to end; whether it did.
bool waitForEnd(pid_t pid, std::chrono::milliseconds within);

}  // namespace support
