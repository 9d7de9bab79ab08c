/*
 * Runs text recognition as a two-step exchange with one child process per image. decodeImage
 * starts the process, sends it the file's bytes and, if the answer reports an image, moves the
 * live process into the returned HelperImage. recognize takes the process back out of that object,
 * sends the settings and turns the page it gets back into lines. The start time in runStart_ links
 * the two steps: the first sets it, the second counts the whole run's deadline from it. A decoded
 * image can be read only once, because recognize stops the process when it has the answer.
 */
#include "text_recognition/engines/host/helper_recognizer.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>

#include "text_recognition/engines/protocol/helper_protocol.h"
#include "text_recognition/engines/host/recognized_lines.h"

#ifndef QUISTRA_HELPER_FROM_BIN
#error "QUISTRA_HELPER_FROM_BIN must name the helper relative to the program's folder"
#endif

namespace quistra::engines {
namespace {

// An image that lives in its helper: the helper decoded it and waits to be told to read
// it. Gone with it, the helper is stopped.
class HelperImage final : public DecodedImage {
 public:
  HelperImage(std::unique_ptr<HelperProcess> helper, Decoding decoding)
      : helper_(std::move(helper)), decoding_(decoding) {}
  // Const, yet gives a mutable helper: recognize receives its image as const but must still drive
  // the process.
  HelperProcess& helper() const { return *helper_; }
  const Decoding& decoding() const { return decoding_; }

 private:
  std::unique_ptr<HelperProcess> helper_;
  Decoding decoding_;
};

// The path of the running program: /proc/self/exe, or, where /proc is not mounted, the
// path it was started by, made absolute.
std::string runningProgram() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length; on
  // failure that is -1 and the start path is tried.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) return std::string(path, static_cast<std::size_t>(length));
  const char* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  if (started == nullptr) return {};
  // Given a null buffer, realpath allocates the result, hence the copy and the free below.
  char* resolved = ::realpath(started, nullptr);
  if (resolved == nullptr) return {};
  std::string program(resolved);
  std::free(resolved);
  return program;
}

}  // namespace

HelperRecognizer::HelperRecognizer(HelperProgram program, HelperRunLimits limits)
    : program_(std::move(program)), limits_(limits) {}

std::unique_ptr<DecodedImage> HelperRecognizer::decodeImage(std::span<const std::uint8_t> bytes) {
  if (program_.path.empty()) return nullptr;
  runStart_ = std::chrono::steady_clock::now();
  std::unique_ptr<HelperProcess> helper = HelperProcess::start(program_, decodingLimits(limits_));
  if (!helper) return nullptr;
  const std::vector<std::uint8_t> prefix = imageMessagePrefix();
  // Both pieces travel as one frame. From here on, an early return destroys `helper`, which kills
  // and reaps the process.
  if (!helper->send({prefix, bytes})) return nullptr;
  const std::optional<std::vector<std::uint8_t>> answer = helper->receive(kMaxDecodingFrame);
  if (!answer) return nullptr;
  const std::optional<Decoding> decoding = parseDecodingMessage(*answer);
  if (!decoding || !decoding->hasImage) return nullptr;
  return std::make_unique<HelperImage>(std::move(helper), *decoding);
}

std::optional<std::vector<RecognizedLine>> HelperRecognizer::recognize(const DecodedImage& image,
                                                                       const RecognitionSettings& settings) {
  const auto* decoded = dynamic_cast<const HelperImage*>(&image);
  if (decoded == nullptr) return std::nullopt;
  HelperProcess& helper = decoded->helper();
  ReadingBudget budget = readingBudget(limits_, decoded->decoding().width, decoded->decoding().height);
  if (limits_.runDeadline.count() > 0) {
    // What is left of the run's wall clock.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        runStart_ + limits_.runDeadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      helper.stop();
      return std::nullopt;
    }
    // extend counts its deadline from now, so the step gets the smaller value: with a budget of
    // 20000 ms but 8000 ms of the run left, 8000.
    budget.deadline = std::min(budget.deadline, left);
  }
  if (!helper.extend(budget.cpuSeconds, budget.deadline)) return std::nullopt;
  if (!helper.send({readingMessage(settings)})) return std::nullopt;
  const std::optional<std::vector<std::uint8_t>> answer = helper.receive(kMaxPageFrame);
  // Everything needed is here: the helper is done.
  helper.stop();
  if (!answer) return std::nullopt;
  const std::optional<std::optional<PageReading>> page = parsePageMessage(*answer);
  if (!page || !*page) return std::nullopt;
  return recognizedLines(**page);
}

HelperProgram installedHelperProgram() {
  const std::string program = runningProgram();
  const std::size_t slash = program.rfind('/');
  // The empty path returned here makes decodeImage give nullptr without starting anything.
  if (slash == std::string::npos) return {};
  // The slash is kept: "/usr/bin/app" gives "/usr/bin/" followed by the relative path.
  return HelperProgram{program.substr(0, slash + 1) + QUISTRA_HELPER_FROM_BIN, {}};
}

}  // namespace quistra::engines

namespace quistra {

std::unique_ptr<Recognizer> makePlatformRecognizer() {
  return std::make_unique<engines::HelperRecognizer>(engines::installedHelperProgram());
}

}  // namespace quistra
