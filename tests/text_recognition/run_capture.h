// Runs Quistra's entry in this process as the host would see it: bytes on standard
// input; the bytes of standard output and standard error and the exit status back.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/memory_file.h"
#include "text_recognition/driver.h"

namespace quistra::testing {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
};

// Standard input is a file holding `input`, so a large request arrives in several
// reads of at most 65536 bytes. Standard error (fd 2) is captured around the call.
inline Outcome runEntry(Recognizer& recognizer, const std::string& input) {
  support::MemoryFile in(input), out, err;
  std::fflush(stderr);
  const int savedErr = dup(2);
  dup2(err.descriptor(), 2);
  Outcome outcome;
  outcome.status = runQuistra(recognizer, in.descriptor(), out.descriptor());
  std::fflush(stderr);
  dup2(savedErr, 2);
  close(savedErr);
  outcome.out = out.contents();
  outcome.err = err.contents();
  return outcome;
}

}  // namespace quistra::testing
