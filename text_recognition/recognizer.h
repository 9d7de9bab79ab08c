// The one way the text-recognition logic reaches the image decoder and the text
// recognizer. Everything above this header is plain C++; behind it stand the Linux
// engines (text_recognition/engines/), a scripted recognizer in the tests, and, on an
// Apple build, ImageIO and Vision.
//
// Implementations are chosen once, at the program's entry, and passed down by
// reference. Copying is deleted. Nothing here writes to standard output or standard
// error, and nothing here throws out of decodeImage or recognize.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace quistra {

// A rectangle in normalized image coordinates: the image spans 0 to 1 in both
// directions, the origin is the image's lower-left corner and y grows upwards, so
// `y` is the bottom edge. The size may be negative (a rectangle stored flipped).
struct CGRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  friend bool operator==(const CGRect&, const CGRect&) = default;
};

// The magnitude of the width and the height, as the platform gives them.
inline double CGRectGetWidth(const CGRect& r) { return std::fabs(r.width); }
inline double CGRectGetHeight(const CGRect& r) { return std::fabs(r.height); }

// A range of characters of a candidate's string. A character is an extended
// grapheme cluster (UAX #29); a position is a boundary between characters.
//
// How positions map to bytes: each position is carried as the UTF-8 byte offset of
// that boundary in the string, so the range covers the bytes [begin, end) and never
// splits a character. begin <= end. A range whose end lies past the string's last
// byte is out of bounds.
struct CharacterRange {
  std::size_t begin = 0;
  std::size_t end = 0;

  friend bool operator==(const CharacterRange&, const CharacterRange&) = default;
};

// The box query's failure (the platform's thrown error).
class BoxQueryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One candidate transcription of a line (VNRecognizedText).
struct RecognizedCandidate {
  std::string string;  // UTF-8
  float confidence = 0;  // normally 0 to 1

  // boundingBox(for:): the rectangle of the characters in the range, nullopt when the
  // recognizer has none, or throws BoxQueryError. Called on the thread that called
  // recognize, after it returned; may be called any number of times.
  std::function<std::optional<CGRect>(CharacterRange)> boundingBox;
};

// One recognized line of text (VNRecognizedTextObservation).
struct RecognizedLine {
  CGRect boundingBox;
  std::vector<RecognizedCandidate> candidates;  // best first; possibly empty
};

// The decoded first image of a file. Opaque to the logic: it is only handed from the
// decoder to the recognizer.
class DecodedImage {
 public:
  DecodedImage() = default;
  DecodedImage(const DecodedImage&) = delete;
  DecodedImage& operator=(const DecodedImage&) = delete;
  virtual ~DecodedImage() = default;
};

enum class RecognitionLevel { accurate = 0, fast = 1 };

struct RecognitionSettings {
  RecognitionLevel recognitionLevel = RecognitionLevel::accurate;
  bool usesLanguageCorrection = true;
};

// The image decoder and the text recognizer. Both operations are called from the
// program's main thread, once each per run.
class Recognizer {
 public:
  Recognizer() = default;
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;
  virtual ~Recognizer() = default;

  // Decodes the first image (index 0) of an image file held in memory, with no
  // stored orientation applied. nullptr when the bytes hold no image at index 0 (not
  // an image, a format the decoder does not read, or an image refused as too large).
  virtual std::unique_ptr<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes) = 0;

  // Runs text recognition once over an image that decodeImage returned. The lines
  // in the recognizer's order, or nullopt when recognition failed.
  virtual std::optional<std::vector<RecognizedLine>> recognize(const DecodedImage& image,
                                                               const RecognitionSettings& settings) = 0;
};

// The recognizer this build ships: the Linux engines, run in a contained helper
// program (defined in text_recognition/engines/host/helper_recognizer.cpp). Called once, by
// the program's entry.
std::unique_ptr<Recognizer> makePlatformRecognizer();

}  // namespace quistra
