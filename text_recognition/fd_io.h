// Reading and writing whole documents through file descriptors: the request from
// standard input, the response to standard output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quistra {

// Everything readable from fd up to its end, read in chunks of at most 65536 bytes,
// resuming after interrupted reads and waiting out EAGAIN (a non-blocking pipe whose
// writer has not written yet); nullopt when a read fails otherwise.
std::optional<std::string> readToEnd(int fd);

// Writes all of bytes to fd, resuming after interrupted and partial writes and waiting
// out EAGAIN (a non-blocking pipe); gives up silently on any other error.
void writeAll(int fd, std::string_view bytes);

}  // namespace quistra
