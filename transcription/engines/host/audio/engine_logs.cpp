/*
 * Sets FFmpeg's process-wide log level behind a once flag, so concurrent callers return only after
 * it is set.
 */
#include "transcription/engines/host/audio/engine_logs.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace velloran::engines {

void silenceEngineLogs() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_QUIET);
  });
}

}  // namespace velloran::engines
