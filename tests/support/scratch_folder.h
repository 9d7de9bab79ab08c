// A folder of files made at test time, removed with everything in it when the test ends.
#pragma once

#include <string>
#include <string_view>

namespace support {

class ScratchFolder {
 public:
  // A new, empty folder under the system's temporary folder; its name starts with `prefix`.
  explicit ScratchFolder(std::string_view prefix = "vq-test");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }

  // The path of `name` inside the folder (nothing is made).
  std::string file(std::string_view name) const;

  // Writes `bytes` to `name` inside the folder, replacing it; returns its path.
  std::string write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

// The whole contents of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace support
