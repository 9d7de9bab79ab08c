#include "text_recognition/engines/helper/engine_helper.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "text_recognition/engines/helper/read/band_readers.h"
#include "text_recognition/engines/protocol/helper_protocol.h"
#include "text_recognition/engines/helper/read/icon_words.h"
#include "text_recognition/engines/helper/decode/image_decoder.h"
#include "text_recognition/engines/helper/tidy/list_bullets.h"
#include "text_recognition/engines/helper/tidy/misread_zeros.h"
#include "text_recognition/engines/helper/prepare/page_marks.h"
#include "text_recognition/engines/helper/prepare/page_preparation.h"
#include "text_recognition/engines/helper/common/pipe_io.h"
#include "text_recognition/engines/helper/prepare/text_size.h"
#include "text_recognition/engines/helper/tidy/underscores.h"

namespace quistra::engines {
namespace {

// A frame's payload, in memory that is not cleared first: an image file of tens of
// megabytes is written once, by the read.
struct Payload {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  std::span<const std::uint8_t> view() const { return {bytes.get(), size}; }
};

// One frame's payload; nullopt at the end of the pipe (Quistra gave up). Memory that
// cannot be had throws std::bad_alloc.
std::optional<Payload> receive(int fd) {
  std::uint8_t header[kFrameHeaderSize];
  if (!readExactly(fd, header, sizeof header)) return std::nullopt;
  Payload payload;
  payload.size = static_cast<std::size_t>(payloadSizeOf(std::span<const std::uint8_t, kFrameHeaderSize>(header)));
  payload.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(payload.size);
  if (!readExactly(fd, payload.bytes.get(), payload.size)) return std::nullopt;
  return payload;
}

// A reading of the page scaled by `scale`, its boxes brought back to the image's pixels:
// each edge outwards to the pixel that holds it, within the image.
PageReading inImageCoordinates(PageReading reading, double scale, int width, int height) {
  reading.width = width;
  reading.height = height;
  if (scale == 1.0) return reading;
  for (LineReading& line : reading.lines) {
    for (WordReading& word : line.words) {
      PixelBox& b = word.box;
      b.left = std::clamp(static_cast<int>(std::floor(b.left / scale)), 0, width);
      b.top = std::clamp(static_cast<int>(std::floor(b.top / scale)), 0, height);
      b.right = std::clamp(static_cast<int>(std::ceil(b.right / scale)), b.left, width);
      b.bottom = std::clamp(static_cast<int>(std::ceil(b.bottom / scale)), b.top, height);
    }
  }
  return reading;
}

bool send(int fd, const std::vector<std::uint8_t>& payload) {
  return writeAll(fd, frameHeader(payload.size())) && writeAll(fd, payload);
}

}  // namespace

void PageEngine::startEngineAside() { reader_.startAside(); }

PixHandle PageEngine::decode(std::span<const std::uint8_t> bytes) { return decodedFirstImage(bytes); }

std::optional<PageReading> PageEngine::read(PIX* image) {
  PixHandle page = preparedPage(image);
  if (!page) return std::nullopt;
  double scale = 1.0;
  int letterHeight = 0;
  // A screen keeps its gray; a photo-like page comes binarized.
  const bool screen = pixGetDepth(page.get()) == 8;
  const PageLayout layout = screen ? PageLayout::column : PageLayout::automatic;
  if (screen) {
    letterHeight = medianLetterHeight(page.get());
    eraseNonTextMarks(page.get(), letterHeight);
    scale = readingScale(letterHeight, pixGetWidth(page.get()), pixGetHeight(page.get()));
    if (scale != 1.0) {
      PixHandle scaled = scaledPage(page.get(), scale);
      if (!scaled) return std::nullopt;
      page = std::move(scaled);
    }
  }
  const int readers = readersFor(pixGetWidth(page.get()), pixGetHeight(page.get()), availableProcessors());
  const int closed[] = {kHelperRequestFd, kHelperAnswerFd};
  // A photo-like page is read whole, in the engine's own page layout.
  const std::vector<Block> blocks =
      screen ? pageBlocks(page.get(), static_cast<int>(std::lround(letterHeight * scale)), readers)
             : std::vector<Block>{Block{0, 0, pixGetWidth(page.get()), pixGetHeight(page.get()), 0}};
  // A photo-like page's letters are not measured: its readings are all kept.
  const PageLetters letters{static_cast<int>(std::lround(letterHeight * scale)), screen && letterHeight <= kTinyLetter};
  std::optional<PageReading> reading =
      readBlocks(reader_, page.get(), sharedBlocks(blocks, readers), layout, letters, closed);
  if (!reading) return std::nullopt;
  PageReading clean = withMisreadZerosRead(withUnderscoresRead(
      withoutLeadingIcons(withoutListBullets(std::move(*reading), page.get())), page.get(), letters.height));
  return inImageCoordinates(std::move(clean), scale, pixGetWidth(image), pixGetHeight(image));
}

int runEngineHelper(int requestFd, int answerFd) {
  PageEngine engine;
  // The model loads while the image arrives, is decoded and prepared.
  engine.startEngineAside();
  PixHandle image;
  {
    const std::optional<Payload> message = receive(requestFd);
    if (!message) return 1;
    const std::optional<std::span<const std::uint8_t>> bytes = parseImageMessage(message->view());
    if (!bytes) return 1;
    image = engine.decode(*bytes);
  }  // the file's bytes are released before the page is read
  Decoding decoding;
  if (image) decoding = Decoding{true, pixGetWidth(image.get()), pixGetHeight(image.get())};
  if (!send(answerFd, decodingMessage(decoding))) return 1;
  if (!image) return 0;

  const std::optional<Payload> reading = receive(requestFd);
  if (!reading || !parseReadingMessage(reading->view())) return 1;
  const std::optional<PageReading> page = engine.read(image.get());
  image.reset();
  return send(answerFd, pageMessage(page)) ? 0 : 1;
}

}  // namespace quistra::engines
