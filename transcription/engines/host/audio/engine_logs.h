// Silences the engines' own logging, so that nothing but the program's documents reaches
// standard error.
#pragma once

namespace velloran::engines {

// Turns off FFmpeg's log (AV_LOG_QUIET), once per process. Safe to call from any thread,
// any number of times. PocketSphinx runs only in the decoder helper, whose standard
// streams are /dev/null and which turns its log off itself (err_set_logfp(NULL); never
// "-logfn", which swaps a process-wide file handle inside ps_init).
void silenceEngineLogs();

}  // namespace velloran::engines
