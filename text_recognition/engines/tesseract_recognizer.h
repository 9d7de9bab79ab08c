// The recognizer of the Linux build: Leptonica decodes the image (image_decoder), the page
// is prepared for the engine (page_preparation), Tesseract reads it
// (tesseract_page_reader), and what it read becomes the recognizer's lines
// (list_bullets, recognized_lines). makePlatformRecognizer, in the same file, returns it.
#pragma once

#include <memory>

#include "text_recognition/recognizer.h"

namespace quistra::engines {

// A recognizer over this machine's Leptonica and Tesseract with Debian's English model.
std::unique_ptr<Recognizer> makeTesseractRecognizer();

}  // namespace quistra::engines
