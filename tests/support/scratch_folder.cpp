/*
 * Makes a uniquely named folder under the system's temporary directory and removes it with its
 * contents on destruction. Files are placed in it by plain name, and `readFile` reads any path
 * back whole.
 */
#include "tests/support/scratch_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace support {

ScratchFolder::ScratchFolder(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp overwrites the six X in place, so `pattern` holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder from " + pattern);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // Receives the errors of the cleanup calls, since an exception leaving a destructor would end
  // the test process.
  std::error_code ignored;
  // A test may have taken its rights away from a file or a folder inside.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    // Not through a link: its target lies outside the folder (a system file, say).
    if (entry.is_symlink(ignored)) continue;
    // Done before the iterator moves on, so a folder closed to its owner can be entered next.
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

// Only joins the path; nothing is created.
std::string ScratchFolder::file(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string ScratchFolder::write(std::string_view name, std::string_view bytes) const {
  const std::string target = file(name);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + target);
  return target;
}

std::string readFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace support
