// The speech service of the Linux build: PocketSphinx transcribes, FFmpeg reads the
// audio, the model folders on the system are the installed assets.
#pragma once

#include <memory>

#include "transcription/engines/model_catalog.h"
#include "transcription/speech_service.h"

namespace velloran::engines {

// A service over `catalog` whose analyzers decode with at most `workerLimit` decoders
// (0: one per core available to the process).
std::unique_ptr<SpeechService> makePocketSphinxService(ModelCatalog catalog, std::size_t workerLimit = 0);

}  // namespace velloran::engines
