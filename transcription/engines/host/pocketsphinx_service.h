// The speech service of the Linux build: PocketSphinx transcribes (in the decoder
// helper), FFmpeg reads the audio (in the audio helper), the model folders on the system are the installed assets.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "transcription/engines/host/helper_processes.h"
#include "transcription/engines/host/model_catalog.h"
#include "transcription/engines/host/result/transcript_writer.h"
#include "transcription/speech_service.h"

namespace velloran::engines {

// A service over `catalog` whose analyzers decode with `workerLimit` workers (0: one per
// core available to the process), in the decoder helper `decoderProgram` (empty: the one
// installed beside the running program). Results are written by `rules` with the names of
// `names` (nullptr: the system's word list, CasedWordList::onThisSystem()). A helper that
// uses no processor time for `stallBound` while the run waits on it ends the run with its
// error.
std::unique_ptr<SpeechService> makePocketSphinxService(ModelCatalog catalog, std::size_t workerLimit = 0,
                                                      std::string decoderProgram = {}, WritingRules rules = {},
                                                      std::shared_ptr<const CasedWordList> names = nullptr,
                                                      std::chrono::milliseconds stallBound = kStallBound);

}  // namespace velloran::engines
