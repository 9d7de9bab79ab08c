/*
 * Loops over the raw read and write calls until a whole document has passed through a descriptor.
 * Interrupted calls are repeated, and a descriptor that would block is waited on with poll, so
 * callers see blocking behaviour either way.
 */
#include "text_recognition/fd_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace quistra {
namespace {

constexpr std::size_t kReadChunk = 65536;

}  // namespace

std::optional<std::string> readToEnd(int fd) {
  std::string data;
  char chunk[kReadChunk];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, kReadChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a pipe the host left non-blocking
        pollfd ready{fd, POLLIN, 0};
        // With no timeout, any returned event retries the read, so a hang-up or error surfaces
        // there.
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return std::nullopt;
    }
    // Zero bytes means end of input, so an empty input gives an empty string, not nullopt.
    if (got == 0) return data;
    data.append(chunk, static_cast<std::size_t>(got));
  }
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a pipe the host left non-blocking
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace quistra
