// A file that lives in memory (memfd), for a program entry run inside the test process:
// what it reads as standard input, or what it writes to standard output or error.
#pragma once

#include <string>
#include <string_view>

namespace support {

class MemoryFile {
 public:
  // An empty file, or one holding `contents` with its offset at the start.
  explicit MemoryFile(std::string_view contents = {});
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  int descriptor() const { return fd_; }

  // Everything the file holds, whatever its offset.
  std::string contents() const;

 private:
  int fd_;
};

}  // namespace support
