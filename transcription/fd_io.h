// Writing to a file descriptor the way the platform's file handle writes: the whole
// buffer, or as much as the descriptor takes before it fails.
#pragma once

#include <string_view>

namespace velloran {

// Writes all of `bytes` to `fd` in one piece: write(2) resumed after a partial write, an
// interruption, or EAGAIN (a pipe left non-blocking by the host takes a document larger
// than its buffer in parts; the call waits until it takes more). Returns 0 once all is
// written, otherwise the errno of the failure that ended the write (a full disk, a
// descriptor closed or not open for writing, a pipe whose reader is gone).
int writeAll(int fd, std::string_view bytes);

}  // namespace velloran
