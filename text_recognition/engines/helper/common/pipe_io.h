// The helper's reads and writes on its pipes (to Quistra, and between it and its
// readers), which are blocking: each resumes after interrupted and partial calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quistra::engines {

// Reads exactly `size` bytes into `into`; false at the end of the pipe or on an error.
bool readExactly(int fd, std::uint8_t* into, std::size_t size);

// Everything readable from fd up to its end (or its first error).
std::vector<std::uint8_t> readToEnd(int fd);

// Writes all of `bytes`; false on an error (the reader gone).
bool writeAll(int fd, std::span<const std::uint8_t> bytes);

}  // namespace quistra::engines
