// A recognizer that decodes nothing: every request is answered with no items.
#include "text_recognition/recognizer.h"

namespace quistra {
namespace {

class FailingRecognizer final : public Recognizer {
 public:
  std::unique_ptr<DecodedImage> decodeImage(std::span<const std::uint8_t>) override { return nullptr; }
  std::optional<std::vector<RecognizedLine>> recognize(const DecodedImage&, const RecognitionSettings&) override {
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<Recognizer> makePlatformRecognizer() { return std::make_unique<FailingRecognizer>(); }

}  // namespace quistra
