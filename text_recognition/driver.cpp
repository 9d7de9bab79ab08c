#include "text_recognition/driver.h"

#include "text_recognition/base64.h"
#include "text_recognition/fd_io.h"
#include "text_recognition/items.h"
#include "text_recognition/json_writer.h"
#include "text_recognition/reading_order.h"
#include "text_recognition/request.h"

namespace quistra {
namespace {

// The image file's bytes that the request carries; the request's text is released on
// return. nullopt for an unusable request or base64 that is not strict.
std::optional<std::vector<std::uint8_t>> imageBytesOf(std::string inputData) {
  const std::optional<RecognitionRequest> request = decodeRecognitionRequest(std::move(inputData));
  if (!request) return std::nullopt;
  return decodeBase64(request->image);
}

RecognitionResponse recognitionResponse(Recognizer& recognizer, std::string inputData) {
  const std::optional<std::vector<std::uint8_t>> imageBytes = imageBytesOf(std::move(inputData));
  // No bytes hold no image in any format.
  if (!imageBytes || imageBytes->empty()) return {};
  const std::unique_ptr<DecodedImage> image = recognizer.decodeImage(*imageBytes);
  if (!image) return {};

  const RecognitionSettings settings{RecognitionLevel::accurate, true};
  const std::optional<std::vector<RecognizedLine>> lines = recognizer.recognize(*image, settings);
  if (!lines) return {};

  RecognitionResponse response;
  for (const RecognizedLine& line : *lines) {
    std::vector<TextItem> items = recognizedItems(line);
    response.items.insert(response.items.end(), std::make_move_iterator(items.begin()),
                          std::make_move_iterator(items.end()));
  }
  sortInReadingOrder(response.items);
  return response;
}

}  // namespace

int runQuistra(Recognizer& recognizer, int inFd, int outFd) {
  try {
    std::optional<std::string> inputData = readToEnd(inFd);
    const RecognitionResponse response =
        inputData ? recognitionResponse(recognizer, std::move(*inputData)) : RecognitionResponse{};
    emitJSON(response, outFd);
  } catch (...) {
    // Only an exhausted memory or a recognizer that broke its promise not to throw gets
    // here, before anything was written: the answer is the empty response.
    writeAll(outFd, kEmptyResponse);
  }
  return 0;
}

}  // namespace quistra
