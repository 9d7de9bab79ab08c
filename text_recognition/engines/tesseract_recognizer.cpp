/*
 * Implements the Recognizer interface as two separate steps. decodeImage wraps the decoded pixels
 * in a LeptonicaImage, and recognize later takes that object back, prepares a page from it, has
 * the page reader read it, drops list bullets and converts the rest to recognized lines. A step
 * that yields nothing ends the call with nullptr or nullopt.
 */
#include "text_recognition/engines/tesseract_recognizer.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "text_recognition/engines/image_decoder.h"
#include "text_recognition/engines/list_bullets.h"
#include "text_recognition/engines/page_preparation.h"
#include "text_recognition/engines/recognized_lines.h"
#include "text_recognition/engines/tesseract_page_reader.h"

namespace quistra::engines {
namespace {

class LeptonicaImage final : public DecodedImage {
 public:
  explicit LeptonicaImage(PixHandle pix) : pix_(std::move(pix)) {}
  // Borrowed: the pointer is valid only while this object lives.
  PIX* pix() const { return pix_.get(); }

 private:
  PixHandle pix_;
};

class TesseractRecognizer final : public Recognizer {
 public:
  std::unique_ptr<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes) override {
    PixHandle pix = decodedFirstImage(bytes);
    if (!pix) return nullptr;
    return std::make_unique<LeptonicaImage>(std::move(pix));
  }

  // Both recognition levels and the language correction setting read the same way:
  // the engine has one model.
  std::optional<std::vector<RecognizedLine>> recognize(const DecodedImage& image,
                                                       const RecognitionSettings&) override {
    // The interface accepts any DecodedImage, so one of another class is answered with nullopt.
    const auto* decoded = dynamic_cast<const LeptonicaImage*>(&image);
    if (decoded == nullptr) return std::nullopt;
    PixHandle page = preparedPage(decoded->pix());
    if (!page) return std::nullopt;
    std::optional<PageReading> reading = pageReader_.read(page.get());
    if (!reading) return std::nullopt;
    // Bullets go first, since finding them needs the pixel boxes of the single words.
    return recognizedLines(withoutListBullets(std::move(*reading)));
  }

 private:
  TesseractPageReader pageReader_;
};

}  // namespace

std::unique_ptr<Recognizer> makeTesseractRecognizer() { return std::make_unique<TesseractRecognizer>(); }

}  // namespace quistra::engines

namespace quistra {

std::unique_ptr<Recognizer> makePlatformRecognizer() { return engines::makeTesseractRecognizer(); }

}  // namespace quistra
