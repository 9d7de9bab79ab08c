// The speech service of the Linux build: PocketSphinx transcribes, FFmpeg reads the
// audio, the model folders on the system are the installed assets.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "transcription/engines/host/model_catalog.h"
#include "transcription/speech_service.h"

namespace velloran::engines {

// A service over `catalog` whose analyzers decode with `workerLimit` workers (0: one per
// core available to the process), in the decoder helper `decoderProgram` (empty: the one
// installed beside the running program).
std::unique_ptr<SpeechService> makePocketSphinxService(ModelCatalog catalog, std::size_t workerLimit = 0,
                                                      std::string decoderProgram = {});

}  // namespace velloran::engines
