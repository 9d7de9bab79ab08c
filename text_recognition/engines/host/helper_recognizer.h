// The recognizer of the Linux build, as Quistra runs it: the engines (Leptonica,
// Tesseract) run in a helper program (engine_helper.h) started for each image,
// contained (helper_process.h) and held to the limits of helper_limits.h. decodeImage
// starts the helper and hands it the image file; the helper answers whether it holds an
// image, and its size. recognize tells it to read the image and takes the page it read;
// the lines and their box query are made here from that page (recognized_lines.h), so
// the helper is gone before the first box is asked for. A helper that cannot be
// started, crashes, overruns a limit or its deadline, or answers anything malformed
// gives the empty answer of the step it was in. Engine-free: Quistra links no engine.
#pragma once

#include <chrono>

#include <memory>

#include "text_recognition/engines/host/helper_limits.h"
#include "text_recognition/engines/host/helper_process.h"
#include "text_recognition/recognizer.h"

namespace quistra::engines {

class HelperRecognizer final : public Recognizer {
 public:
  // Runs `program` as the helper for each image (the shipped one is
  // installedHelperProgram(); the tests give stand-ins), held to `limits`.
  explicit HelperRecognizer(HelperProgram program, HelperRunLimits limits = helperRunLimits());

  std::unique_ptr<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes) override;
  std::optional<std::vector<RecognizedLine>> recognize(const DecodedImage& image,
                                                       const RecognitionSettings& settings) override;

 private:
  HelperProgram program_;
  HelperRunLimits limits_;
  std::chrono::steady_clock::time_point runStart_;  // the last image's helper started
};

// The helper installed beside the running program: QUISTRA_HELPER_FROM_BIN (set by the
// build, "../libexec/velloran-quistra/quistra-engine") from the folder of
// /proc/self/exe, in the build tree and in any installation alike. Never PATH, never an
// environment variable. An empty path when the running program cannot be found.
HelperProgram installedHelperProgram();

}  // namespace quistra::engines
