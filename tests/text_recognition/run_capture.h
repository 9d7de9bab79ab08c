// Runs Quistra's entry in this process as the host would see it: bytes on standard
// input; the bytes of standard output and standard error and the exit status back.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

#include "text_recognition/driver.h"

namespace quistra::testing {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
};

inline std::string readAllOf(FILE* file) {
  std::string bytes;
  char chunk[65536];
  std::rewind(file);
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
  return bytes;
}

// Standard input is a file holding `input`, so a large request arrives in several
// reads of at most 65536 bytes. Standard error (fd 2) is captured around the call.
inline Outcome runEntry(Recognizer& recognizer, const std::string& input) {
  FILE* in = std::tmpfile();
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::fflush(in);
  std::rewind(in);
  std::fflush(stderr);
  const int savedErr = dup(2);
  dup2(fileno(err), 2);
  Outcome outcome;
  outcome.status = runQuistra(recognizer, fileno(in), fileno(out));
  std::fflush(stderr);
  dup2(savedErr, 2);
  close(savedErr);
  outcome.out = readAllOf(out);
  outcome.err = readAllOf(err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return outcome;
}

}  // namespace quistra::testing
