// The engine helper: the program (engine_helper_main.cpp, installed as
// libexec/velloran-quistra/quistra-engine) in which Leptonica and Tesseract run, apart
// from Quistra, so that whatever they do (crash, print, loop, blow up) costs Quistra
// only its answer for that image. Quistra starts it for one image (helper_process.h);
// the messages are those of helper_protocol.h.
//
// One run: the image file arrives; it is decoded (image_decoder) and the answer says
// whether there is an image and its size; on the word to read, the page is prepared
// (page_preparation: its grounds; page_marks: rules and bars painted over; text_size:
// scaled for its letters), cut into blocks (page_blocks), read by the helper and, when
// the page is worth it, by workers forked after the engine started (band_readers,
// tesseract_page_reader), the list bullets and icons are taken out (list_bullets,
// icon_words), the boxes brought back to the image's pixels, and the page goes back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "text_recognition/engines/protocol/page_text.h"
#include "text_recognition/engines/helper/common/pix_handle.h"
#include "text_recognition/engines/helper/read/tesseract_page_reader.h"

namespace quistra::engines {

// Decoding, preparing and reading one image.
class PageEngine {
 public:
  // Starts the text engine on a thread of its own while the image arrives and is
  // decoded and prepared (tesseract_page_reader.h); read waits for it.
  void startEngineAside();

  // The first image of the file (image_decoder.h), or nullptr.
  PixHandle decode(std::span<const std::uint8_t> bytes);

  // What the engine reads on the image (boxes in its pixels), list bullets and icons
  // removed; nullopt when the page cannot be prepared or the engine fails.
  std::optional<PageReading> read(PIX* image);

 private:
  TesseractPageReader reader_;
};

// Serves one run over the descriptors (Quistra's messages arrive on requestFd, the
// answers leave on answerFd). The exit status: 0 when the run went as Quistra asked
// (whatever the image held), 1 when a message was missing or malformed.
int runEngineHelper(int requestFd, int answerFd);

}  // namespace quistra::engines
