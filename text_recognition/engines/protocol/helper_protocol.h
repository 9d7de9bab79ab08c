// What Quistra and its engine helper (engine_helper.h) say to each other: four messages
// on two pipes, one run, in this order.
//
//   Quistra -> helper   the image     the image file's bytes
//   helper -> Quistra   the decoding  whether the bytes hold an image, and its size
//   Quistra -> helper   the reading   go on and read it (the recognition settings)
//   helper -> Quistra   the page      what the engine read: lines of words with pixel boxes
//
// Each message is one frame: its payload's length (8 bytes), then the payload, which
// starts with kProtocolMagic and the message's kind. Numbers are in the byte order of
// the machine: both ends are built together and run on it. Quistra trusts nothing it
// receives: every parse checks every count against the bytes that are there, and a
// frame longer than the receiver's bound is refused before it is read.
//
// Engine-free: both ends link this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "text_recognition/engines/protocol/page_text.h"
#include "text_recognition/recognizer.h"

namespace quistra::engines {

inline constexpr std::uint32_t kProtocolMagic = 0x31485651;  // "QVH1"

// The descriptors the helper finds its pipes on: Quistra's messages arrive on 3, the
// helper's answers leave on 4. Its standard input, output and error are /dev/null.
inline constexpr int kHelperRequestFd = 3;
inline constexpr int kHelperAnswerFd = 4;

enum class MessageKind : std::uint8_t { image = 1, decoding = 2, reading = 3, page = 4 };

// The size of a frame's length field.
inline constexpr std::size_t kFrameHeaderSize = 8;

// The largest answers Quistra takes: a decoding is a few bytes; a page of the largest
// dense text holds some tens of thousands of words, about 30 bytes each on the wire.
inline constexpr std::uint64_t kMaxDecodingFrame = 64;
inline constexpr std::uint64_t kMaxPageFrame = std::uint64_t{64} << 20;

// The frame header of a payload of this many bytes.
std::vector<std::uint8_t> frameHeader(std::uint64_t payloadSize);
// The payload length a frame header states (exactly kFrameHeaderSize bytes).
std::uint64_t payloadSizeOf(std::span<const std::uint8_t, kFrameHeaderSize> header);

// The image message is sent as this prefix followed by the image file's bytes, so that
// they are never copied: frameHeader(prefix + bytes), prefix, bytes.
std::vector<std::uint8_t> imageMessagePrefix();
// The image file's bytes of an image message's payload, or nullopt when it is not one.
std::optional<std::span<const std::uint8_t>> parseImageMessage(std::span<const std::uint8_t> payload);

struct Decoding {
  bool hasImage = false;
  std::int32_t width = 0;  // of the image, in pixels, when hasImage
  std::int32_t height = 0;

  friend bool operator==(const Decoding&, const Decoding&) = default;
};
std::vector<std::uint8_t> decodingMessage(const Decoding& decoding);
std::optional<Decoding> parseDecodingMessage(std::span<const std::uint8_t> payload);

std::vector<std::uint8_t> readingMessage(const RecognitionSettings& settings);
std::optional<RecognitionSettings> parseReadingMessage(std::span<const std::uint8_t> payload);

// The page message: what the engine read (list bullets already removed), or nullopt when
// it could not read the page.
std::vector<std::uint8_t> pageMessage(const std::optional<PageReading>& page);
// The outer nullopt: not a page message (malformed, cut short, or with bytes left over).
std::optional<std::optional<PageReading>> parsePageMessage(std::span<const std::uint8_t> payload);

}  // namespace quistra::engines
