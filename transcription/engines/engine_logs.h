// Silences the engines' own logging, so that nothing but the program's documents reaches
// standard error.
#pragma once

namespace velloran::engines {

// Turns off PocketSphinx's log (err_set_logfp(NULL)) and FFmpeg's (AV_LOG_QUIET), once
// per process. Safe to call from any thread, any number of times. PocketSphinx's
// "-logfn" option is never used: with decoders created concurrently it swaps a
// process-wide file handle and hangs or crashes the process.
void silenceEngineLogs();

}  // namespace velloran::engines
