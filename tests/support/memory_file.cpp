/*
 * Fills an anonymous in-memory file and rewinds it, so that a reader of the descriptor starts at
 * the first byte; the object owns that descriptor and closes it.
 */
#include "tests/support/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

namespace support {

MemoryFile::MemoryFile(std::string_view contents) : fd_(::memfd_create("vq-test", MFD_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error("memfd_create failed");
  std::size_t written = 0;
  while (written < contents.size()) {
    // May take fewer bytes than offered, hence the loop.
    const ssize_t n = ::write(fd_, contents.data() + written, contents.size() - written);
    if (n <= 0) throw std::runtime_error("cannot fill a memory file");
    written += static_cast<std::size_t>(n);
  }
  ::lseek(fd_, 0, SEEK_SET);
}

MemoryFile::~MemoryFile() { ::close(fd_); }

std::string MemoryFile::contents() const {
  std::string bytes;
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    // pread takes its own offset and leaves the descriptor's position alone.
    const ssize_t got = ::pread(fd_, buffer, sizeof buffer, offset);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  return bytes;
}

}  // namespace support
